// The remote-access administration calls as the port administration uses them,
// and an owner for the buffers they hand out.
#pragma once

#include <windows.h>
#include <mprapi.h>

namespace orvantis {

// Results the callers look at; every other non-zero number is a failure.
constexpr DWORD kMprOk = NO_ERROR;
constexpr DWORD kMprMoreData = ERROR_MORE_DATA;

// Preferred length of one enumeration call: exactly one port record, so that
// each call delivers one port.
constexpr DWORD kOnePortRecord = sizeof(RAS_PORT_0);

// Owns a buffer returned by an Mpr call; releases it with MprAdminBufferFree.
class MprBuffer {
public:
  MprBuffer() = default;
  ~MprBuffer() { Reset(); }
  MprBuffer(const MprBuffer&) = delete;
  MprBuffer& operator=(const MprBuffer&) = delete;

  template <class Record>
  const Record* As() const { return reinterpret_cast<const Record*>(buffer_); }
  LPBYTE* Receive() { Reset(); return &buffer_; }
  void Reset() {
    if (buffer_) { MprAdminBufferFree(buffer_); buffer_ = nullptr; }
  }

private:
  LPBYTE buffer_ = nullptr;
};

}  // namespace orvantis
