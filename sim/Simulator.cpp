/*
 * Answers the remote-access administration calls from memory: a fixture text is parsed into World,
 * and the calls read it, change it and log themselves through Calls. A call takes its number from
 * Count, turns its handles into elements of World, asks Injected or Delayed what the fixture has
 * planned for it, then fills records allocated from Pool. A delay is only noted in PendingDelay;
 * the caller collects it with TakeDelay after the call and does the waiting. Nothing here takes a
 * lock, so callers must hold the one in SimulatorAccess throughout.
 */
#include "sim/Simulator.h"

#include "sim/DefaultFixture.h"
#include "sim/FixtureParser.h"
#include "sim/Handles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace sim {

namespace {

constexpr DWORD kListening = RAS_PORT_LISTENING;
// Logged in place of a port name when a handle matches no port.
const char kInvalid[] = "(invalid)";

// Gives an empty string both for an unset variable and for a value that does not fit: the API then
// returns the size it needs, which fails the upper test. The longest value accepted is 519
// characters.
std::string Environment(const char* name) {
  char value[MAX_PATH * 2];
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// The length counts the terminating zero, because -1 is passed for the text: "ab" gives 3 and a
// string of 2. A length of 1 is an empty text, 0 a failed conversion; both give an empty string.
std::string Narrow(const wchar_t* text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string result(length - 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], length, nullptr, nullptr);
  return result;
}

// The fixture parser has checked every text against its field's capacity.
template <std::size_t N>
void CopyText(WCHAR (&field)[N], const std::wstring& text) {
  // Leaves room for the terminator, so a text that is too long would be cut rather than run over
  // the field.
  std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length * sizeof(WCHAR));
  field[length] = L'\0';
}

const char* LogName(const Port* port) { return port ? port->logName.c_str() : kInvalid; }

}  // namespace

// Reset comes first: it clears the log and opens the way to the log file, so a fixture error
// reported afterwards is kept, and a file that cannot be read leaves a usable World.
Simulator::Simulator() {
  Reset();
  std::string fixture = Environment("ORVANTIS_SIM_FIXTURE");
  if (!fixture.empty()) LoadFixtureFile(fixture.c_str());
}

// --- Fixture and state ------------------------------------------------------

void Simulator::Install(Model model) {
  // The fault, delay and pass counters live in the model and are replaced with it, so the call
  // numbers restart too. Pointers into the old World, PendingDelay included, must not be used
  // after this.
  World = std::move(model);
  std::fill(std::begin(CallCounts), std::end(CallCounts), 0);
}

void Simulator::LoadDefault() {
  Model model;
  FixtureError error;
  ParseFixture(kDefaultFixture, model, error);  // proven by the unit tests
  Install(std::move(model));
}

// Parses into a local model, so a text that fails halfway never reaches World. After a failure the
// built-in fixture is in force, not the state from before the call.
int Simulator::LoadFixture(const char* text) {
  Model model;
  FixtureError error;
  if (ParseFixture(text, model, error)) {
    Install(std::move(model));
    return 0;
  }
  Calls.Write("fixture error line=%d: %s", error.line, error.message.c_str());
  LoadDefault();
  return error.line;
}

// An unreadable file keeps the present state, while a readable file with a bad line ends in the
// built-in fixture through LoadFixture. The line number is dropped here; only the log tells of it.
void Simulator::LoadFixtureFile(const char* path) {
  std::string text;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    Calls.Write("fixture error: cannot read %s", path);
    return;  // the built-in fixture stays
  }
  char chunk[4096];
  std::size_t length;
  while ((length = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, length);
  std::fclose(file);
  LoadFixture(text.c_str());
}

// Does not read ORVANTIS_SIM_FIXTURE, so a later Reset returns to the built-in fixture even if the
// constructor loaded another. For ORVANTIS_SIM_QUIET only presence counts: the value "0" silences
// the log as well.
void Simulator::Reset() {
  LoadDefault();
  Calls.Clear();
  Calls.SetFile(Environment("ORVANTIS_SIM_LOG"));
  Calls.Enable(Environment("ORVANTIS_SIM_QUIET").empty());
  Pool.Forget();
}

// Only tests; the caller raises `fired` when it acts on the match. With from=3 and times=2, and
// all calls matching otherwise, calls 3 and 4 are hit and call 5 is not.
bool Simulator::Applies(const CallCondition& when, Call call, DWORD number, const wchar_t* server,
                        const Port* port, DWORD level) {
  if (when.call != call || number < when.from) return false;
  if (!when.anyServer) {
    // Callers pass null for the local server, so a condition for it needs a null name, and one for
    // a named server must rule out null before comparing.
    bool local = when.server.empty();
    if (local ? server != nullptr : !server || lstrcmpiW(when.server.c_str(), server) != 0)
      return false;
  }
  if (!when.anyLevel && when.level != level) return false;
  if (!when.port.empty() && (!port || lstrcmpiW(when.port.c_str(), port->name.c_str()) != 0))
    return false;
  return when.times == 0 || when.fired < when.times;
}

// The delay is looked up first, so a call that fails by a fault can be late as well. The first
// fault that applies wins and is the only one counted: if it has times=1, a second matching fault
// takes effect from the next call on.
DWORD Simulator::Injected(Call call, DWORD number, const wchar_t* server, const Port* port,
                          DWORD level) {
  Delayed(call, number, server, port, level);
  for (Fault& fault : World.faults) {
    if (!Applies(fault.when, call, number, server, port, level)) continue;
    ++fault.when.fired;
    return fault.error;
  }
  return 0;
}

// At most one delay is chosen per call, the first that applies. The pointer kept refers to an
// element of World.delays.
void Simulator::Delayed(Call call, DWORD number, const wchar_t* server, const Port* port,
                        DWORD level) {
  for (Delay& delay : World.delays) {
    if (!Applies(delay.when, call, number, server, port, level)) continue;
    ++delay.when.fired;
    PendingDelay = &delay;
    return;
  }
}

// Clears the pending delay so that the next call does not inherit it. Its log line follows the
// line of the call it belongs to, which has been written by then.
DWORD Simulator::TakeDelay() {
  const Delay* delay = PendingDelay;
  PendingDelay = nullptr;
  if (!delay) return 0;
  if (delay->ms == INFINITE) Calls.Write("delay %s ms=never", Info(delay->when.call).name);
  else Calls.Write("delay %s ms=%lu", Info(delay->when.call).name, delay->ms);
  return delay->ms;
}

// Null stands for the local server, as Applies expects it; callers rule out an unknown server
// beforehand.
const wchar_t* Simulator::NameOf(const Server* server) {
  return server && !server->name.empty() ? server->name.c_str() : nullptr;
}

// --- Handles -----------------------------------------------------------------

const Server* Simulator::FindServer(MPR_SERVER_HANDLE handle) const {
  std::size_t index;
  return HandleIndex(kServerHandles, handle, World.servers.size(), index) ? &World.servers[index]
                                                                           : nullptr;
}

Port* Simulator::FindPort(HANDLE handle) {
  std::size_t index;
  return HandleIndex(kPortHandles, handle, World.ports.size(), index) ? &World.ports[index]
                                                                       : nullptr;
}

// Finds the port whether or not it has a connection now, so callers must also test `connected`.
Port* Simulator::FindConnectionPort(HANDLE handle) {
  std::size_t index;
  return HandleIndex(kConnectionHandles, handle, World.ports.size(), index)
      ? &World.ports[index]
      : nullptr;
}

// Accepts null for either argument, so the results of the Find methods can be passed unchecked.
// Comparing addresses works because `server` points into World.servers.
bool Simulator::Owns(const Server* server, const Port* port) const {
  return server && port && &World.servers[port->server] == server;
}

// The index comes from the element's address, so `port` must be an element of World.ports itself,
// never a copy such as PortState::value.
HANDLE Simulator::PortHandle(const Port& port) const {
  return MakeHandle(kPortHandles, &port - World.ports.data());
}

HANDLE Simulator::ConnectionHandle(const Port& port) const {
  return port.connected ? MakeHandle(kConnectionHandles, &port - World.ports.data()) : nullptr;
}

// --- Records -----------------------------------------------------------------

void Simulator::FillPort0(const Port& port, RAS_PORT_0& record) const {
  record.hPort = PortHandle(port);
  record.hConnection = ConnectionHandle(port);
  record.dwPortCondition = static_cast<RAS_PORT_CONDITION>(port.condition);
  record.dwTotalNumberOfCalls = port.totalCalls;
  record.dwConnectDuration = port.connected ? port.connection.duration : 0;
  CopyText(record.wszPortName, port.name);
  CopyText(record.wszMediaName, port.media);
  CopyText(record.wszDeviceName, port.device);
  CopyText(record.wszDeviceType, port.type);
}

void Simulator::FillPort1(const Port& port, RAS_PORT_1& record) const {
  record.hPort = PortHandle(port);
  record.hConnection = ConnectionHandle(port);
  record.dwHardwareCondition = RAS_HARDWARE_OPERATIONAL;
  record.dwLineSpeed = port.speed;
  // Without a connection the byte counters stay as the pool delivered them.
  if (port.connected) {
    record.dwBytesXmited = port.connection.bytesOut;
    record.dwBytesRcved = port.connection.bytesIn;
  }
}

// Meant for a connected port: the handle would be null otherwise. ConnectionGetInfo checks this
// before it gets here.
void Simulator::FillConnection0(const Port& port, RAS_CONNECTION_0& record) const {
  const Connection& connection = port.connection;
  record.hConnection = ConnectionHandle(port);
  record.dwConnectDuration = connection.duration;
  record.dwInterfaceType = ROUTER_IF_TYPE_CLIENT;
  record.dwConnectionFlags = RAS_FLAGS_PPP_CONNECTION;
  CopyText(record.wszInterfaceName, connection.user);
  CopyText(record.wszUserName, connection.user);
  CopyText(record.wszLogonDomain, connection.domain);
  CopyText(record.wszRemoteComputer, connection.remote);
}

void Simulator::FillConnection1(const Port& port, RAS_CONNECTION_1& record) const {
  record.hConnection = ConnectionHandle(port);
  CopyText(record.PppInfo.ip.wszAddress, port.connection.ip);
  record.dwBytesXmited = port.connection.bytesOut;
  record.dwBytesRcved = port.connection.bytesIn;
}

template <class Record, class Fill>
DWORD Simulator::HandOut(LPBYTE* buffer, const Port& port, Fill fill) {
  // `*buffer` is set only after the allocation has succeeded, so running out of memory leaves the
  // caller's pointer untouched. The caller gives the record back through BufferFree.
  auto* record = static_cast<Record*>(Pool.Allocate(sizeof(Record)));
  if (!record) return ERROR_NOT_ENOUGH_MEMORY;
  (this->*fill)(port, *record);
  *buffer = reinterpret_cast<LPBYTE>(record);
  return NO_ERROR;
}

// --- The calls -----------------------------------------------------------------
// Each call first checks its handles (ERROR_INVALID_HANDLE), then applies an
// injected fault, then checks level and parameters. A failing call writes to
// none of its out-parameters.

DWORD Simulator::ServerConnect(LPWSTR serverName, MPR_SERVER_HANDLE* server) {
  DWORD number = Count(Call::ServerConnect);
  std::size_t index = 0;
  bool found = serverName == nullptr;  // the local server
  // Starts at 1 because server 0, the local one, is reached only by a null name.
  for (std::size_t i = 1; !found && i < World.servers.size(); ++i) {
    if (lstrcmpiW(World.servers[i].name.c_str(), serverName) == 0) {
      index = i;
      found = true;
    }
  }
  DWORD result;
  // An unknown name fails before any fault, but may still be slow to answer.
  if (!found) {
    Delayed(Call::ServerConnect, number, serverName, nullptr, 0);
    result = RPC_S_SERVER_UNAVAILABLE;
  }
  else if ((result = Injected(Call::ServerConnect, number, serverName, nullptr, 0)) != NO_ERROR) {}
  else if (!server) result = ERROR_INVALID_PARAMETER;
  else *server = MakeHandle(kServerHandles, index);
  if (Calls.Enabled()) {
    // Keeps a null name and an empty one apart in the log.
    std::string shown = !serverName ? "(local)" : *serverName ? Narrow(serverName) : "\"\"";
    Calls.Write("MprAdminServerConnect server=%s -> %lu", shown.c_str(), result);
  }
  return result;
}

// Can be delayed but not made to fail, as it returns no result. World is not changed, so the
// handle still maps to its server afterwards.
void Simulator::ServerDisconnect(MPR_SERVER_HANDLE server) {
  DWORD number = Count(Call::ServerDisconnect);
  const Server* owner = FindServer(server);
  if (owner) Delayed(Call::ServerDisconnect, number, NameOf(owner), nullptr, 0);
  Calls.Write(owner ? "MprAdminServerDisconnect" : "MprAdminServerDisconnect (invalid)");
}

DWORD Simulator::PortEnum(MPR_SERVER_HANDLE server, DWORD level, HANDLE connection,
                          LPBYTE* buffer, DWORD preferredLength, LPDWORD entriesRead,
                          LPDWORD totalEntries, LPDWORD resume) {
  DWORD number = Count(Call::PortEnum);
  const Server* owner = FindServer(server);
  // All ports of the server, or the one port of a connection.
  bool all = connection == INVALID_HANDLE_VALUE;
  const Port* only = all ? nullptr : FindConnectionPort(connection);
  bool known = all ? owner != nullptr : Owns(owner, only) && only->connected;
  // Zero for unknown handles, which keeps portAt from being called with a null owner or port.
  std::size_t total = !known ? 0 : all ? owner->ports.size() : 1;
  auto portAt = [&](std::size_t i) -> const Port& {
    return all ? World.ports[owner->ports[i]] : *only;
  };
  DWORD start = resume ? *resume : 0;
  DWORD read = 0;

  DWORD result;
  if (!known) result = ERROR_INVALID_HANDLE;
  else if ((result = Injected(Call::PortEnum, number, NameOf(owner),
                              start < total ? &portAt(start) : nullptr, level)) != NO_ERROR) {}
  else if (level != 0) result = ERROR_INVALID_LEVEL;
  else if (!buffer || !entriesRead || !totalEntries) result = ERROR_INVALID_PARAMETER;
  else {
    // Example: with 10 ports, a resume value of 4 and room for 3 records, 6 remain and 3 are
    // delivered; resume becomes 7 and the result is ERROR_MORE_DATA. The next call delivers the
    // last 3 and returns NO_ERROR.
    std::size_t remaining = start < total ? total - start : 0;
    // At least one record is wanted even if the preferred length is shorter than a record, so a
    // caller that resumes always gets further.
    std::size_t wanted = preferredLength == MAX_PREFERRED_LENGTH
        ? remaining
        : std::max<std::size_t>({1, preferredLength / sizeof(RAS_PORT_0), World.enumRecords});
    std::size_t count = std::min(wanted, remaining);
    // Stays null when nothing remains; the call then succeeds with a null buffer and zero entries
    // read.
    RAS_PORT_0* records = nullptr;
    if (count > 0) {
      // One block holds all records, so the caller frees the whole array with a single BufferFree.
      records = static_cast<RAS_PORT_0*>(Pool.Allocate(count * sizeof(RAS_PORT_0)));
      if (!records) result = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (result == NO_ERROR) {
      for (std::size_t i = 0; i < count; ++i) FillPort0(portAt(start + i), records[i]);
      read = static_cast<DWORD>(count);
      *buffer = reinterpret_cast<LPBYTE>(records);
      *entriesRead = read;
      *totalEntries = static_cast<DWORD>(total);
      if (resume && count > 0) *resume = start + read;
      result = start + count < total ? ERROR_MORE_DATA : NO_ERROR;
    }
  }

  if (Calls.Enabled()) {
    char args[128];
    int length = std::snprintf(args, sizeof args, "level=%lu", level);
    if (!all) length += std::snprintf(args + length, sizeof args - length, " port=%s",
                                      LogName(only));
    length += std::snprintf(args + length, sizeof args - length, " pref=%lu", preferredLength);
    // Logs `start`, since `*resume` may have been moved on by now; the new value goes after the
    // result.
    if (resume) std::snprintf(args + length, sizeof args - length, " resume=%lu", start);
    else std::snprintf(args + length, sizeof args - length, " resume=null");
    if (result == NO_ERROR || result == ERROR_MORE_DATA) {
      if (resume) Calls.Write("MprAdminPortEnum %s -> %lu read=%lu resume=%lu", args, result, read,
                             *resume);
      else Calls.Write("MprAdminPortEnum %s -> %lu read=%lu", args, result, read);
    } else {
      Calls.Write("MprAdminPortEnum %s -> %lu", args, result);
    }
  }
  return result;
}

DWORD Simulator::PortGetInfo(MPR_SERVER_HANDLE server, DWORD level, HANDLE port,
                             LPBYTE* buffer) {
  DWORD number = Count(Call::PortGetInfo);
  const Port* target = FindPort(port);
  DWORD result;
  const Server* owner = FindServer(server);
  bool known = Owns(owner, target);
  // Must run before the record is filled, so that the first port is already answered from the new
  // state. It also precedes the fault check, so a query that fails still counts as a pass.
  // `target` stays valid because ports are overwritten in place.
  if (known && level == 0) BeginPass(*target);
  if (!known) result = ERROR_INVALID_HANDLE;
  else if ((result = Injected(Call::PortGetInfo, number, NameOf(owner), target, level)) !=
           NO_ERROR) {}
  else if (level > 1) result = ERROR_INVALID_LEVEL;
  else if (!buffer) result = ERROR_INVALID_PARAMETER;
  else if (level == 0) result = HandOut<RAS_PORT_0>(buffer, *target, &Simulator::FillPort0);
  else result = HandOut<RAS_PORT_1>(buffer, *target, &Simulator::FillPort1);
  Calls.Write("MprAdminPortGetInfo level=%lu port=%s -> %lu", level, LogName(target), result);
  return result;
}

DWORD Simulator::ConnectionGetInfo(MPR_SERVER_HANDLE server, DWORD level, HANDLE connection,
                                   LPBYTE* buffer) {
  DWORD number = Count(Call::ConnectionGetInfo);
  const Port* carrier = FindConnectionPort(connection);
  DWORD result;
  const Server* owner = FindServer(server);
  // A handle whose connection has ended still finds its port, but is refused here.
  if (!Owns(owner, carrier) || !carrier->connected) result = ERROR_INVALID_HANDLE;
  else if ((result = Injected(Call::ConnectionGetInfo, number, NameOf(owner), carrier, level)) !=
           NO_ERROR) {}
  else if (level > 1) result = ERROR_INVALID_LEVEL;
  else if (!buffer) result = ERROR_INVALID_PARAMETER;
  else if (level == 0)
    result = HandOut<RAS_CONNECTION_0>(buffer, *carrier, &Simulator::FillConnection0);
  else result = HandOut<RAS_CONNECTION_1>(buffer, *carrier, &Simulator::FillConnection1);
  Calls.Write("MprAdminConnectionGetInfo level=%lu port=%s -> %lu", level, LogName(carrier),
             result);
  return result;
}

// Shared by PortDisconnect and PortReset, which differ only in the counter, the faults that apply
// and the logged name. A port without a connection is left as it is and the call succeeds.
DWORD Simulator::EndConnection(Call call, MPR_SERVER_HANDLE server, HANDLE port) {
  DWORD number = Count(call);
  Port* target = FindPort(port);
  DWORD result;
  const Server* owner = FindServer(server);
  if (!Owns(owner, target)) result = ERROR_INVALID_HANDLE;
  else if ((result = Injected(call, number, NameOf(owner), target, 0)) != NO_ERROR) {}
  else if (target->connected) {
    target->connected = false;
    // Drops the old user and counters together with the flag, so the port keeps nothing of the
    // ended connection.
    target->connection = Connection();
    target->condition = kListening;
  }
  Calls.Write("%s port=%s -> %lu", Info(call).name, LogName(target), result);
  return result;
}

void Simulator::BeginPass(const Port& port) {
  Server& owner = World.servers[port.server];
  // Only the first port in enumeration order starts a pass; queries of the others change nothing.
  if (owner.ports.empty() || &World.ports[owner.ports[0]] != &port) return;
  ++owner.passes;
  // Pass 1 shows the initial state and pass 2 applies states[0]. With two later states, pass 3
  // applies states[1], and from pass 4 on nothing more is applied.
  if (owner.passes < 2 || owner.passes - 2 >= owner.states.size()) return;
  // Replaces each listed port as a whole, including what PortDisconnect or PortReset did to it;
  // ports not listed keep their present values.
  for (const PortState& entry : owner.states[owner.passes - 2]) World.ports[entry.port] = entry.value;
  if (Calls.Enabled()) {
    std::string shown = owner.name.empty() ? "(local)" : Narrow(owner.name.c_str());
    Calls.Write("state %lu server=%s", owner.passes, shown.c_str());
  }
}

DWORD Simulator::PortDisconnect(MPR_SERVER_HANDLE server, HANDLE port) {
  return EndConnection(Call::PortDisconnect, server, port);
}

DWORD Simulator::PortReset(MPR_SERVER_HANDLE server, HANDLE port) {
  return EndConnection(Call::PortReset, server, port);
}

DWORD Simulator::BufferFree(void* buffer) {
  DWORD number = Count(Call::BufferFree);
  // An injected failure keeps the buffer: it stays outstanding.
  DWORD result = Injected(Call::BufferFree, number, nullptr, nullptr, 0);
  if (result != NO_ERROR) {
    Calls.Write("MprAdminBufferFree -> %lu", result);
  } else if (Pool.Release(buffer)) {
    Calls.Write("MprAdminBufferFree -> 0");
  } else {
    // The pool did not accept the pointer, so the caller gets an error code and the log line says
    // "fault", unlike the line for an injected failure.
    result = ERROR_INVALID_PARAMETER;
    Calls.Write("MprAdminBufferFree fault -> %lu", result);
  }
  return result;
}

}  // namespace sim
