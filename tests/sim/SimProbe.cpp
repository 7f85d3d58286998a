// A client that links only the system's import library for mprapi.dll, as the
// product does, and checks that the simulator in its own folder answers.
// Exits 0 on success, else with the number of the failed check. It leaves one
// buffer unreleased and releases another twice, for the file log's final line.
#include <windows.h>
#include <mprapi.h>

#include <cstring>

int main() {
  HMODULE module = GetModuleHandleW(L"mprapi.dll");
  auto readLog = reinterpret_cast<DWORD(WINAPI*)(char*, DWORD)>(
      module ? GetProcAddress(module, "SimReadLog") : nullptr);
  if (!readLog) return 1;  // bound to another mprapi.dll

  MPR_SERVER_HANDLE server = nullptr;
  if (MprAdminServerConnect(nullptr, &server) != NO_ERROR || !server) return 2;
  char log[256];
  readLog(log, sizeof log);
  if (std::strcmp(log, "MprAdminServerConnect server=(local) -> 0\n") != 0) return 3;

  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0, resume = 0;
  if (MprAdminPortEnum(server, 0, INVALID_HANDLE_VALUE, &buffer, MAX_PREFERRED_LENGTH, &read,
                       &total, &resume) != NO_ERROR || read != 1)
    return 4;  // the fixture file has one port
  if (lstrcmpW(reinterpret_cast<RAS_PORT_0*>(buffer)->wszPortName, L"PROBE1") != 0) return 5;
  // `buffer` is left outstanding on purpose.

  LPBYTE second = nullptr;
  HANDLE port = reinterpret_cast<RAS_PORT_0*>(buffer)->hPort;
  if (MprAdminPortGetInfo(server, 1, port, &second) != NO_ERROR) return 6;
  MprAdminBufferFree(second);
  MprAdminBufferFree(second);  // a fault on purpose
  MprAdminServerDisconnect(server);
  return 0;
}
