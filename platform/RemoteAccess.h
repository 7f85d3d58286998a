// What the port administration adds to the platform's remote-access
// administration calls (declared by mprapi.h): the results it looks at, the
// preferred length of one enumeration call, and the owner of the buffers the
// calls hand out.
#pragma once

#include <windows.h>
#include <mprapi.h>

#include "UniqueOwner.h"

namespace orvantis {

// Results the callers look at; every other non-zero number is a failure.
constexpr DWORD kMprOk = NO_ERROR;
constexpr DWORD kMprMoreData = ERROR_MORE_DATA;

// Preferred length of one enumeration call: exactly one port record, so that
// each call delivers one port.
constexpr DWORD kOnePortRecord = sizeof(RAS_PORT_0);

// Owns a buffer returned by an Mpr call; releases it with MprAdminBufferFree.
class MprBuffer : public UniqueOwner<LPBYTE, CloseWith<&MprAdminBufferFree>> {
public:
  template <class Record>
  const Record* As() const { return reinterpret_cast<const Record*>(Get()); }
};

}  // namespace orvantis
