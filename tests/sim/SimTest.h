// Shared helpers of the simulator's unit tests: a fresh simulator per test and
// short ways to reach its ports and records.
#pragma once

#include <windows.h>
#include <mprapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/SimControl.h"

namespace simtest {

// The whole in-memory call log.
std::string ReadLog();

// Every port record of a server, in enumeration order (one call, all records).
std::vector<RAS_PORT_0> AllPorts(MPR_SERVER_HANDLE server);

// A copy of the record one Get call hands out; the buffer is released.
template <class Record>
DWORD Query(DWORD(WINAPI* call)(RAS_SERVER_HANDLE, DWORD, HANDLE, LPBYTE*),
            MPR_SERVER_HANDLE server, DWORD level, HANDLE handle, Record& record) {
  LPBYTE buffer = nullptr;
  DWORD result = call(server, level, handle, &buffer);
  if (result == NO_ERROR) {
    record = *reinterpret_cast<const Record*>(buffer);
    MprAdminBufferFree(buffer);
  }
  return result;
}

class SimTest : public testing::Test {
protected:
  void SetUp() override { SimReset(); }

  void Load(const char* fixture) { ASSERT_EQ(0, SimLoadFixture(fixture)) << fixture; }

  // Opens a session; fails the test when the server does not answer.
  MPR_SERVER_HANDLE Connect(const wchar_t* server = nullptr) {
    MPR_SERVER_HANDLE handle = nullptr;
    DWORD result = MprAdminServerConnect(const_cast<LPWSTR>(server), &handle);
    EXPECT_EQ(0u, result) << "MprAdminServerConnect";
    return handle;
  }

  // The enumerated record of the local server's port of that name.
  RAS_PORT_0 Port(const wchar_t* name) {
    for (const RAS_PORT_0& port : AllPorts(Connect())) {
      if (lstrcmpW(port.wszPortName, name) == 0) return port;
    }
    ADD_FAILURE() << "no port " << testing::PrintToString(std::wstring(name));
    return RAS_PORT_0{};
  }
};

}  // namespace simtest
