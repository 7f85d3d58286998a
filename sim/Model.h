// What the simulated remote-access server knows: its servers, their ports, the
// connections on them and the faults to inject. A fixture text describes it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace sim {

// The administration calls, for call counting and fault injection.
enum class Call {
  ServerConnect,
  ServerDisconnect,
  PortEnum,
  PortGetInfo,
  ConnectionGetInfo,
  PortDisconnect,
  PortReset,
  BufferFree,
};
constexpr std::size_t kCallCount = 8;

// What a fault or delay on a call may name: a server, a port, a level; and
// whether the call can fail at all.
struct CallInfo {
  const char* name;
  bool takesServer;
  bool takesPort;
  bool takesLevel;
  bool canFail;
};
const CallInfo& Info(Call call);

struct Connection {
  std::wstring user, domain, remote, ip;
  DWORD duration = 0;
  DWORD bytesIn = 0;
  DWORD bytesOut = 0;
};

struct Port {
  std::wstring name, media, device, type;
  std::string logName;  // the name as the call log writes it
  DWORD condition = 0;
  DWORD speed = 0;
  DWORD totalCalls = 0;
  std::size_t server = 0;  // index into Model::servers
  bool connected = false;
  Connection connection;
};

// A port as a later state of its server describes it.
struct PortState {
  std::size_t port = 0;  // index into Model::ports
  Port value;
};

struct Server {
  std::wstring name;  // empty for the local server
  std::vector<std::size_t> ports;  // indices into Model::ports, in enumeration order
  // The states after the first, in order: the pass over the ports that starts
  // with the level-0 query of the first port reaches the next one.
  std::vector<std::vector<PortState>> states;
  DWORD passes = 0;  // level-0 queries of the first port so far
};

// When a fault or a delay applies to a call: optionally only for one server
// (by name, without regard to case; for MprAdminServerConnect the name asked
// for), only for one port (by name, without regard to case), only at one
// level, from the `from`-th call of the function on, and at most `times` times
// (0: without limit).
struct CallCondition {
  Call call = Call::ServerConnect;
  bool anyServer = true;
  std::wstring server;  // empty: the local server
  std::wstring port;    // empty: any port
  bool anyLevel = true;
  DWORD level = 0;
  DWORD from = 1;
  DWORD times = 0;
  DWORD fired = 0;
};

// Makes a call fail with `error`.
struct Fault {
  CallCondition when;
  DWORD error = 0;
};

// Makes a call's answer arrive `ms` milliseconds late (INFINITE: never).
struct Delay {
  CallCondition when;
  DWORD ms = 0;
};

// Server 0 is always the local server. `enumRecords`, when not 0, is the
// least number of records one MprAdminPortEnum call delivers, however short
// the preferred length: a server may return more than it was asked for.
struct Model {
  std::vector<Server> servers;
  std::vector<Port> ports;
  std::vector<Fault> faults;
  std::vector<Delay> delays;
  DWORD enumRecords = 0;
};

}  // namespace sim
