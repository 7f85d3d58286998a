// The eight administration calls, exported under their plain names by
// mprapi.def with the signatures of <mprapi.h>.
#include "sim/Instance.h"

using sim::SimulatorAccess;

extern "C" {

DWORD WINAPI MprAdminServerConnect(LPWSTR lpwsServerName, MPR_SERVER_HANDLE* phMprServer) {
  return SimulatorAccess()->ServerConnect(lpwsServerName, phMprServer);
}

VOID WINAPI MprAdminServerDisconnect(MPR_SERVER_HANDLE hMprServer) {
  SimulatorAccess()->ServerDisconnect(hMprServer);
}

DWORD WINAPI MprAdminPortEnum(RAS_SERVER_HANDLE hRasServer, DWORD dwLevel, HANDLE hConnection,
                              LPBYTE* lplpbBuffer, DWORD dwPrefMaxLen, LPDWORD lpdwEntriesRead,
                              LPDWORD lpdwTotalEntries, LPDWORD lpdwResumeHandle) {
  return SimulatorAccess()->PortEnum(hRasServer, dwLevel, hConnection, lplpbBuffer, dwPrefMaxLen,
                                     lpdwEntriesRead, lpdwTotalEntries, lpdwResumeHandle);
}

DWORD WINAPI MprAdminPortGetInfo(RAS_SERVER_HANDLE hRasServer, DWORD dwLevel, HANDLE hPort,
                                 LPBYTE* lplpbBuffer) {
  return SimulatorAccess()->PortGetInfo(hRasServer, dwLevel, hPort, lplpbBuffer);
}

DWORD WINAPI MprAdminConnectionGetInfo(RAS_SERVER_HANDLE hRasServer, DWORD dwLevel,
                                       HANDLE hConnection, LPBYTE* lplpbBuffer) {
  return SimulatorAccess()->ConnectionGetInfo(hRasServer, dwLevel, hConnection, lplpbBuffer);
}

DWORD WINAPI MprAdminPortDisconnect(RAS_SERVER_HANDLE hRasServer, HANDLE hPort) {
  return SimulatorAccess()->PortDisconnect(hRasServer, hPort);
}

DWORD WINAPI MprAdminPortReset(RAS_SERVER_HANDLE hRasServer, HANDLE hPort) {
  return SimulatorAccess()->PortReset(hRasServer, hPort);
}

DWORD WINAPI MprAdminBufferFree(LPVOID pBuffer) {
  return SimulatorAccess()->BufferFree(pBuffer);
}

}  // extern "C"
