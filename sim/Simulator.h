// The simulated remote-access server: the state a fixture describes, and the
// administration calls acting on it. The caller holds the simulator's lock
// (Instance.h) around every member call.
#pragma once

#include "sim/BufferPool.h"
#include "sim/CallLog.h"
#include "sim/Model.h"

#include <windows.h>
#include <mprapi.h>

namespace sim {

class Simulator {
public:
  // Loads the fixture named by ORVANTIS_SIM_FIXTURE, or the built-in one, and
  // opens the file log named by ORVANTIS_SIM_LOG.
  Simulator();

  DWORD ServerConnect(LPWSTR serverName, MPR_SERVER_HANDLE* server);
  void ServerDisconnect(MPR_SERVER_HANDLE server);
  DWORD PortEnum(MPR_SERVER_HANDLE server, DWORD level, HANDLE connection, LPBYTE* buffer,
                 DWORD preferredLength, LPDWORD entriesRead, LPDWORD totalEntries,
                 LPDWORD resume);
  DWORD PortGetInfo(MPR_SERVER_HANDLE server, DWORD level, HANDLE port, LPBYTE* buffer);
  DWORD ConnectionGetInfo(MPR_SERVER_HANDLE server, DWORD level, HANDLE connection,
                          LPBYTE* buffer);
  DWORD PortDisconnect(MPR_SERVER_HANDLE server, HANDLE port);
  DWORD PortReset(MPR_SERVER_HANDLE server, HANDLE port);
  DWORD BufferFree(void* buffer);

  // 0, or the line of the first error (the built-in fixture is then loaded).
  int LoadFixture(const char* text);
  // The built-in fixture, an empty log and fresh accounting; the file log is
  // named anew from ORVANTIS_SIM_LOG.
  void Reset();

  // How long the answer of the call just made is to be held back, in
  // milliseconds (INFINITE: never), logged as a line of its own; 0 when no
  // delay applies. The caller waits outside the lock, so that other threads
  // go on meanwhile.
  DWORD TakeDelay();

  CallLog& Log() { return Calls; }
  const BufferPool& Buffers() const { return Pool; }

private:
  void Install(Model model);
  void LoadFixtureFile(const char* path);
  void LoadDefault();

  // Counts the call and returns its number since the fixture was loaded.
  DWORD Count(Call call) { return ++CallCounts[static_cast<std::size_t>(call)]; }
  // Whether a fault's or delay's condition holds for this call; `server` is
  // the server's name, null for the local server.
  static bool Applies(const CallCondition& when, Call call, DWORD number, const wchar_t* server,
                      const Port* port, DWORD level);
  // The error of the first fault that applies to this call, or 0. Counts the
  // delays that apply too: the first one is the call's (TakeDelay).
  DWORD Injected(Call call, DWORD number, const wchar_t* server, const Port* port, DWORD level);
  void Delayed(Call call, DWORD number, const wchar_t* server, const Port* port, DWORD level);
  static const wchar_t* NameOf(const Server* server);

  const Server* FindServer(MPR_SERVER_HANDLE handle) const;
  // The port a port handle, or the port a connection handle belongs to; null
  // when the handle names none. The port may belong to another server.
  Port* FindPort(HANDLE handle);
  Port* FindConnectionPort(HANDLE handle);
  // Whether `port` is known, belongs to `server` and, for a connection, still
  // carries it.
  bool Owns(const Server* server, const Port* port) const;

  HANDLE PortHandle(const Port& port) const;
  HANDLE ConnectionHandle(const Port& port) const;
  void FillPort0(const Port& port, RAS_PORT_0& record) const;
  void FillPort1(const Port& port, RAS_PORT_1& record) const;
  void FillConnection0(const Port& port, RAS_CONNECTION_0& record) const;
  void FillConnection1(const Port& port, RAS_CONNECTION_1& record) const;
  // Hands out one record built by `fill` in a new buffer; 8 when memory runs out.
  template <class Record, class Fill>
  DWORD HandOut(LPBYTE* buffer, const Port& port, Fill fill);

  DWORD EndConnection(Call call, MPR_SERVER_HANDLE server, HANDLE port);
  // A level-0 query of a server's first port starts a pass over its ports;
  // from the second pass on, each reaches the server's next state.
  void BeginPass(const Port& port);

  Model World;
  DWORD CallCounts[kCallCount] = {};
  const Delay* PendingDelay = nullptr;  // the delay of the call being made
  BufferPool Pool;
  CallLog Calls;
};

}  // namespace sim
