/*
 * Copies the call log and a server's port records into values the caller owns, so no simulator
 * buffer outlives a call.
 */
#include "SimTest.h"

namespace simtest {

std::string ReadLog() {
  // The first call only measures; the extra character holds the terminator, which the resize below
  // cuts off.
  std::string text(SimReadLog(nullptr, 0) + 1, '\0');
  text.resize(SimReadLog(&text[0], static_cast<DWORD>(text.size())));
  return text;
}

std::vector<RAS_PORT_0> AllPorts(MPR_SERVER_HANDLE server) {
  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0, resume = 0;
  DWORD result =
      MprAdminPortEnum(server, 0, INVALID_HANDLE_VALUE, &buffer, MAX_PREFERRED_LENGTH, &read,
                       &total, &resume);
  EXPECT_EQ(0u, result) << "MprAdminPortEnum of all ports";
  std::vector<RAS_PORT_0> ports;
  if (result != NO_ERROR) return ports;
  const RAS_PORT_0* records = reinterpret_cast<const RAS_PORT_0*>(buffer);
  ports.assign(records, records + read);
  if (buffer) MprAdminBufferFree(buffer);
  return ports;
}

}  // namespace simtest
