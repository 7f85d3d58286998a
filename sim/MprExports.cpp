// The eight administration calls, exported under their plain names by
// mprapi.def with the signatures of <mprapi.h>.
#include "sim/Instance.h"

using sim::Simulator;
using sim::SimulatorAccess;

namespace {

// Makes the call under the simulator's lock, then holds its answer back for
// as long as a delay of the fixture says, with the lock released.
template <class Call>
DWORD Answer(Call call) {
  DWORD answer, delay;
  {
    SimulatorAccess simulator;
    answer = call(*simulator);
    delay = simulator->TakeDelay();
  }
  if (delay != 0) Sleep(delay);
  return answer;
}

}  // namespace

extern "C" {

DWORD WINAPI MprAdminServerConnect(LPWSTR lpwsServerName, MPR_SERVER_HANDLE* phMprServer) {
  return Answer([&](Simulator& sim) { return sim.ServerConnect(lpwsServerName, phMprServer); });
}

VOID WINAPI MprAdminServerDisconnect(MPR_SERVER_HANDLE hMprServer) {
  Answer([&](Simulator& sim) {
    sim.ServerDisconnect(hMprServer);
    return 0;
  });
}

DWORD WINAPI MprAdminPortEnum(RAS_SERVER_HANDLE hRasServer, DWORD dwLevel, HANDLE hConnection,
                              LPBYTE* lplpbBuffer, DWORD dwPrefMaxLen, LPDWORD lpdwEntriesRead,
                              LPDWORD lpdwTotalEntries, LPDWORD lpdwResumeHandle) {
  return Answer([&](Simulator& sim) {
    return sim.PortEnum(hRasServer, dwLevel, hConnection, lplpbBuffer, dwPrefMaxLen,
                        lpdwEntriesRead, lpdwTotalEntries, lpdwResumeHandle);
  });
}

DWORD WINAPI MprAdminPortGetInfo(RAS_SERVER_HANDLE hRasServer, DWORD dwLevel, HANDLE hPort,
                                 LPBYTE* lplpbBuffer) {
  return Answer(
      [&](Simulator& sim) { return sim.PortGetInfo(hRasServer, dwLevel, hPort, lplpbBuffer); });
}

DWORD WINAPI MprAdminConnectionGetInfo(RAS_SERVER_HANDLE hRasServer, DWORD dwLevel,
                                       HANDLE hConnection, LPBYTE* lplpbBuffer) {
  return Answer([&](Simulator& sim) {
    return sim.ConnectionGetInfo(hRasServer, dwLevel, hConnection, lplpbBuffer);
  });
}

DWORD WINAPI MprAdminPortDisconnect(RAS_SERVER_HANDLE hRasServer, HANDLE hPort) {
  return Answer([&](Simulator& sim) { return sim.PortDisconnect(hRasServer, hPort); });
}

DWORD WINAPI MprAdminPortReset(RAS_SERVER_HANDLE hRasServer, HANDLE hPort) {
  return Answer([&](Simulator& sim) { return sim.PortReset(hRasServer, hPort); });
}

DWORD WINAPI MprAdminBufferFree(LPVOID pBuffer) {
  return Answer([&](Simulator& sim) { return sim.BufferFree(pBuffer); });
}

}  // extern "C"
