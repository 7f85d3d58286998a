/*
 * Builds a Model from fixture text, line by line. ParseFixture splits each line into tokens and
 * hands them to Parser::Line, which chooses a handler by the first word. The handlers share the
 * current server, whether port lines describe a state of it, and which ports a connection line may
 * still fill, so the order of lines matters. Finish has to run after the last line, because
 * missing conditions and the names used by faults and delays can be settled only when all ports
 * and servers are known. A failed parse leaves the model partly filled.
 */
#include "sim/FixtureParser.h"

#include "sim/FixtureLine.h"
#include "sim/Handles.h"

#include <mprapi.h>

namespace sim {

namespace {

constexpr DWORD kListening = 3;      // RAS_PORT_LISTENING
constexpr DWORD kAuthenticated = 5;  // RAS_PORT_AUTHENTICATED
constexpr DWORD kMaxGeneratedPorts = 1000000;
constexpr std::size_t kMaxServerName = 255;  // a DNS name

// An option of a port or connection line: a text with its field's capacity
// (without the terminating null), or a number.
template <class Record>
struct Field {
  const char* key;
  // ApplyOptions tests this pointer to choose between text and number, so each table row sets
  // exactly one of `text` and `number` and leaves the other null.
  std::wstring Record::*text;
  std::size_t maxLength;
  DWORD Record::*number;
};

const Field<Port> kPortFields[] = {
  {"media", &Port::media, MAX_MEDIA_NAME, nullptr},
  {"device", &Port::device, MAX_DEVICE_NAME, nullptr},
  {"type", &Port::type, MAX_DEVICETYPE_NAME, nullptr},
  {"condition", nullptr, 0, &Port::condition},
  {"speed", nullptr, 0, &Port::speed},
  {"calls", nullptr, 0, &Port::totalCalls},
};

const Field<Connection> kConnectionFields[] = {
  {"user", &Connection::user, UNLEN, nullptr},
  {"domain", &Connection::domain, DNLEN, nullptr},
  {"remote", &Connection::remote, NETBIOS_NAME_LEN, nullptr},
  {"ip", &Connection::ip, IPADDRESSLEN, nullptr},
  {"duration", nullptr, 0, &Connection::duration},
  {"in", nullptr, 0, &Connection::bytesIn},
  {"out", nullptr, 0, &Connection::bytesOut},
};

// Ignores case, and serves for "local" and the names of calls. Directives, option keys and "never"
// are compared exactly instead.
bool SameText(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

bool ReadLimitedText(const std::string& value, std::size_t maxLength, const std::string& key,
                     std::wstring& text, std::string& error) {
  if (!ReadText(value, text)) {
    error = key + " is not valid UTF-8";
    return false;
  }
  // The limit counts UTF-16 units after conversion, not bytes of the fixture: a two-byte UTF-8
  // letter counts as one.
  if (text.size() > maxLength) {
    error = key + " is longer than " + std::to_string(maxLength) + " characters";
    return false;
  }
  return true;
}

bool ReadNumberOption(const Token& token, DWORD& value, std::string& error) {
  if (ReadNumber(token.value, value)) return true;
  error = token.key + "=" + token.value + " is not a number from 0 to 4294967295";
  return false;
}

// Applies the key=value options from tokens[first] on to `record`.
template <class Record, std::size_t N>
bool ApplyOptions(const Field<Record> (&fields)[N], const std::vector<Token>& tokens,
                  std::size_t first, Record& record, std::string& error) {
  // A key given twice is not refused; the later value replaces the earlier one. When an option
  // fails, those before it have already been written to `record`.
  for (std::size_t i = first; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (token.key.empty()) {
      error = "expected key=value, found " + token.value;
      return false;
    }
    const Field<Record>* field = nullptr;
    for (const Field<Record>& f : fields) {
      if (token.key == f.key) field = &f;
    }
    if (!field) {
      error = "unknown option " + token.key;
      return false;
    }
    bool ok = field->text
        ? ReadLimitedText(token.value, field->maxLength, token.key, record.*(field->text), error)
        : ReadNumberOption(token, record.*(field->number), error);
    if (!ok) return false;
  }
  return true;
}

bool HasOption(const std::vector<Token>& tokens, const char* key) {
  for (const Token& token : tokens) {
    if (token.key == key) return true;
  }
  return false;
}

class Parser {
public:
  explicit Parser(Model& model) : Parsed(model) {
    // The caller's model is emptied before the first line is read, so its old content is gone even
    // if parsing fails. Index 0 then belongs to the local server, which has no name; searches by
    // server name therefore start at index 1.
    Parsed = Model();
    Parsed.servers.emplace_back();  // the local server
  }

  bool Line(int number, const std::vector<Token>& tokens, std::string& error) {
    // Blank lines and pure comments have no tokens and change no state, so they may stand between
    // a port line and its connection line.
    if (tokens.empty()) return true;
    const Token& directive = tokens[0];
    if (!directive.key.empty()) {
      error = "a line starts with server, port, ports, connection, state, fault, delay or enumeration";
      return false;
    }
    const std::string& word = directive.value;
    if (word == "server") return ServerLine(tokens, error);
    if (word == "port") return PortLine(tokens, error);
    if (word == "ports") return PortsLine(tokens, error);
    if (word == "connection") return ConnectionLine(tokens, error);
    if (word == "state") return StateLine(tokens, error);
    if (word == "fault") return FaultLine(number, tokens, error);
    if (word == "delay") return DelayLine(number, tokens, error);
    if (word == "enumeration") return EnumerationLine(tokens, error);
    error = "unknown directive " + word;
    return false;
  }

  // Settles what the lines left open; reports the line of a bad fault.
  bool Finish(FixtureError& error) {
    // ConditionGiven has one entry per port in the same order, so one index serves both. The
    // condition cannot be chosen when the port line is read, because the connection line that
    // decides it comes later.
    for (std::size_t i = 0; i < Parsed.ports.size(); ++i) {
      Port& port = Parsed.ports[i];
      if (!ConditionGiven[i]) SettleCondition(port);
    }
    for (const StateEntry& entry : StateEntries) {
      // A condition is not inherited from the previous state. The copied value is overwritten here
      // according to whether this state gave the port a connection.
      if (!entry.conditionGiven) SettleCondition(Described(entry));
    }
    // A fault can only fire on a server of the fixture (an unknown name is
    // refused first); a delay may name one that is not there, to make an
    // unreachable server slow to answer.
    for (std::size_t f = 0; f < Parsed.faults.size(); ++f) {
      if (!CheckNames(Parsed.faults[f].when, true, FaultLines[f], "fault", error)) return false;
    }
    for (std::size_t d = 0; d < Parsed.delays.size(); ++d) {
      if (!CheckNames(Parsed.delays[d].when, false, DelayLines[d], "delay", error)) return false;
    }
    return true;
  }

private:
  bool CheckNames(const CallCondition& when, bool serverMustExist, int line, const char* what,
                  FixtureError& error) const {
    const char* problem = nullptr;
    // An empty port name sets no condition and passes. A name passes when a port of any server
    // bears it, whichever server the line names.
    if (!when.port.empty() && !NamesAPort(when.port)) problem = "names no port of the fixture";
    else if (serverMustExist && !when.anyServer && !NamesAServer(when.server))
      problem = "names no server of the fixture";
    if (!problem) return true;
    error.line = line;
    error.message = std::string("the ") + what + " " + problem;
    return false;
  }

  bool NamesAServer(const std::wstring& name) const {
    if (name.empty()) return true;  // the local server
    for (std::size_t i = 1; i < Parsed.servers.size(); ++i) {
      if (lstrcmpiW(Parsed.servers[i].name.c_str(), name.c_str()) == 0) return true;
    }
    return false;
  }

  bool ServerLine(const std::vector<Token>& tokens, std::string& error) {
    if (tokens.size() != 2 || !tokens[1].key.empty() || tokens[1].value.empty()) {
      error = "expected: server local | server NAME";
      return false;
    }
    // Switching servers closes an open state and drops the pending ports, so a connection line
    // cannot reach back across a server line.
    PendingPorts = Pending();
    InState = false;
    if (SameText(tokens[1].value, "local")) {
      CurrentServer = 0;
      return true;
    }
    std::wstring name;
    if (!ReadText(tokens[1].value, name)) {
      error = "server name is not valid UTF-8";
      return false;
    }
    // Naming a known server again, in any case of letters, returns to it, and the port lines that
    // follow add to its list.
    for (std::size_t i = 1; i < Parsed.servers.size(); ++i) {
      if (lstrcmpiW(Parsed.servers[i].name.c_str(), name.c_str()) == 0) {
        CurrentServer = i;
        return true;
      }
    }
    if (Parsed.servers.size() >= kMaxObjects) {
      error = "too many servers";
      return false;
    }
    CurrentServer = Parsed.servers.size();
    Parsed.servers.emplace_back();
    Parsed.servers.back().name = name;
    return true;
  }

  bool PortLine(const std::vector<Token>& tokens, std::string& error) {
    if (tokens.size() < 2 || !tokens[1].key.empty()) {
      error = "expected: port NAME [options]";
      return false;
    }
    if (InState) return StatePortLine(tokens, error);
    Port port;
    // The options are read before the port is added because ReadPortOptions sets
    // LineGivesCondition, which AddPort then records for the new port.
    if (!ReadPortOptions(tokens, 2, port, error)) return false;
    if (!AddPort(tokens[1].value, port, error)) return false;
    PendingPorts = Pending{Parsed.ports.size() - 1, Parsed.ports.size(), 1};
    return true;
  }

  bool PortsLine(const std::vector<Token>& tokens, std::string& error) {
    DWORD count = 0;
    if (tokens.size() < 3 || !tokens[1].key.empty() || !tokens[2].key.empty() ||
        !ReadNumber(tokens[2].value, count) || count < 1 || count > kMaxGeneratedPorts) {
      error = "expected: ports PREFIX COUNT [options], COUNT from 1 to " +
              std::to_string(kMaxGeneratedPorts);
      return false;
    }
    if (InState) {
      error = "a state describes its ports one by one, with port lines";
      return false;
    }
    Port port;
    if (!ReadPortOptions(tokens, 3, port, error)) return false;
    std::size_t first = Parsed.ports.size();
    // The number is appended to the prefix: VPN with a count of 3 gives VPN1, VPN2 and VPN3, all
    // with the same options.
    for (DWORD n = 1; n <= count; ++n) {
      if (!AddPort(tokens[1].value + std::to_string(n), port, error)) return false;
    }
    // With 10 ports already present and a count of 5, the range is 10 to 15 in steps of 2, so a
    // connection line fills ports 10, 12 and 14.
    PendingPorts = Pending{first, Parsed.ports.size(), 2};  // every other port connected
    return true;
  }

  bool ConnectionLine(const std::vector<Token>& tokens, std::string& error) {
    // An empty range with no described port means that nothing is waiting. A second connection
    // line in a row also ends here, since the first one clears PendingPorts.
    if (PendingPorts.end == PendingPorts.first && !PendingPorts.described) {
      error = "a connection line follows the port or ports line it belongs to";
      return false;
    }
    Connection connection;
    if (!ApplyOptions(kConnectionFields, tokens, 1, connection, error)) return false;
    if (PendingPorts.described) {
      PendingPorts.described->connected = true;
      PendingPorts.described->connection = connection;
    }
    // For a port of a state the range is empty, so this loop does not run and the server's own
    // port entry stays unchanged.
    for (std::size_t i = PendingPorts.first; i < PendingPorts.end; i += PendingPorts.step) {
      Parsed.ports[i].connected = true;
      Parsed.ports[i].connection = connection;
    }
    PendingPorts = Pending();
    return true;
  }

  // Opens the next state of the current server.
  bool StateLine(const std::vector<Token>& tokens, std::string& error) {
    if (tokens.size() != 1) {
      error = "expected: state";
      return false;
    }
    Parsed.servers[CurrentServer].states.emplace_back();
    // Port lines now go to StatePortLine until the next server line, so a server's ports are
    // declared before its states, or after a further server line that names it.
    InState = true;
    PendingPorts = Pending();
    return true;
  }

  // In a state, a port line describes a port of the server anew: the options
  // given replace those of its previous state, and it carries a connection
  // only when a connection line follows.
  bool StatePortLine(const std::vector<Token>& tokens, std::string& error) {
    Server& server = Parsed.servers[CurrentServer];
    std::size_t port = 0;
    if (!FindServerPort(server, tokens[1].value, port)) {
      error = "a state names a port of its server: " + tokens[1].value;
      return false;
    }
    std::vector<PortState>& state = server.states.back();
    for (const PortState& entry : state) {
      if (entry.port == port) {
        error = "a state describes a port once: " + tokens[1].value;
        return false;
      }
    }
    // Works on a copy, so the earlier description stays as it was while the given options are laid
    // over it.
    PortState entry{port, LatestDescription(server, port)};
    entry.value.connected = false;
    entry.value.connection = Connection();
    if (!ReadPortOptions(tokens, 2, entry.value, error)) return false;
    state.push_back(entry);
    // Indexes are kept rather than pointers, because the vectors of servers, states and entries
    // may move their elements as later lines add to them.
    StateEntries.push_back(
        StateEntry{CurrentServer, server.states.size() - 1, state.size() - 1, LineGivesCondition});
    PendingPorts = Pending();
    // This pointer is good only until the vectors grow. The port, state and server lines that
    // could move the entry also replace PendingPorts, so only a connection line that comes before
    // them uses it.
    PendingPorts.described = &state.back().value;
    return true;
  }

  bool FindServerPort(const Server& server, const std::string& name, std::size_t& port) const {
    std::wstring wide;
    if (!ReadText(name, wide)) return false;
    for (std::size_t index : server.ports) {
      if (lstrcmpiW(Parsed.ports[index].name.c_str(), wide.c_str()) == 0) {
        port = index;
        return true;
      }
    }
    return false;
  }

  // The port as the latest state before the open one describes it.
  const Port& LatestDescription(const Server& server, std::size_t port) const {
    // Starts below the open state, which is the last one, and walks back to the first. With 3
    // states it looks at index 1, then 0; with a single state the loop is skipped and the port's
    // original description is returned.
    for (std::size_t s = server.states.size() - 1; s-- > 0;) {
      for (const PortState& entry : server.states[s]) {
        if (entry.port == port) return entry.value;
      }
    }
    return Parsed.ports[port];
  }

  static void SettleCondition(Port& port) {
    port.condition = port.connected ? kAuthenticated : kListening;
  }

  bool FaultLine(int number, const std::vector<Token>& tokens, std::string& error) {
    Fault fault;
    if (!ConditionLine(tokens, "fault CALL error=N", "error", true, fault.when, error))
      return false;
    if (!ReadNumberOption(*Outcome, fault.error, error)) return false;
    if (fault.error == 0) {
      error = "a fault needs a non-zero error=N";
      return false;
    }
    Parsed.faults.push_back(fault);
    // Kept in step with Parsed.faults, so that Finish can report the line of a fault whose names
    // turn out wrong only at the end. DelayLines does the same for delays.
    FaultLines.push_back(number);
    return true;
  }

  bool DelayLine(int number, const std::vector<Token>& tokens, std::string& error) {
    Delay delay;
    if (!ConditionLine(tokens, "delay CALL ms=N|never", "ms", false, delay.when, error))
      return false;
    if (Outcome->value == "never") {
      // INFINITE is 0xFFFFFFFF, so ms=4294967295 gives the same value as never.
      delay.ms = INFINITE;
    } else if (!ReadNumberOption(*Outcome, delay.ms, error)) {
      return false;
    }
    Parsed.delays.push_back(delay);
    DelayLines.push_back(number);
    return true;
  }

  // The common part of fault and delay lines: the call, the option that says
  // what happens (`outcomeKey`, left in Outcome) and the conditions.
  bool ConditionLine(const std::vector<Token>& tokens, const char* form, const char* outcomeKey,
                     bool mustFail, CallCondition& when, std::string& error) {
    if (tokens.size() < 2 || !tokens[1].key.empty()) {
      error = std::string("expected: ") + form +
              " [server=NAME] [port=NAME] [level=N] [from=K] [times=N]";
      return false;
    }
    if (!FindCall(tokens[1].value, mustFail, when.call, error)) return false;
    const CallInfo& info = Info(when.call);
    // Cleared so that no option of an earlier line is taken for this one's. Outcome points into
    // `tokens`, which the next line overwrites, so FaultLine and DelayLine read it right after
    // this method returns.
    Outcome = nullptr;
    for (std::size_t i = 2; i < tokens.size(); ++i) {
      const Token& token = tokens[i];
      bool ok = true;
      if (token.key == outcomeKey) {
        Outcome = &token;
      } else if (token.key == "server" && info.takesServer) {
        // For "local" no name is read: an empty server name with anyServer false stands for the
        // local server, as NamesAServer takes it.
        when.anyServer = false;
        ok = SameText(token.value, "local") ||
             ReadLimitedText(token.value, kMaxServerName, "server", when.server, error);
      } else if (token.key == "port" && info.takesPort) {
        ok = ReadLimitedText(token.value, MAX_PORT_NAME, "port", when.port, error);
      } else if (token.key == "level" && info.takesLevel) {
        ok = ReadNumberOption(token, when.level, error);
        when.anyLevel = false;
      } else if (token.key == "from") {
        ok = ReadNumberOption(token, when.from, error);
        if (ok && when.from == 0) { error = "from counts calls from 1"; ok = false; }
      } else if (token.key == "times") {
        ok = ReadNumberOption(token, when.times, error);
        if (ok && when.times == 0) { error = "times must be at least 1"; ok = false; }
      } else {
        // An option that exists but does not suit this call, such as level= on a call without
        // levels, falls through to here as well. A bare word has no key, so the message shows its
        // value.
        error = "option " + (token.key.empty() ? token.value : token.key) + " does not apply to " +
                info.name;
        ok = false;
      }
      if (!ok) return false;
    }
    if (!Outcome) {
      error = std::string("expected: ") + form;
      return false;
    }
    return true;
  }

  bool EnumerationLine(const std::vector<Token>& tokens, std::string& error) {
    // ReadNumber stores the count inside this condition, so the test for zero has to stay behind
    // it.
    if (tokens.size() != 2 || tokens[1].key != "records" ||
        !ReadNumber(tokens[1].value, Parsed.enumRecords) || Parsed.enumRecords == 0) {
      error = "expected: enumeration records=N, N at least 1";
      return false;
    }
    return true;
  }

  static bool FindCall(const std::string& name, bool mustFail, Call& call, std::string& error) {
    // Casting the index relies on the values of Call running from 0 to kCallCount - 1 without
    // gaps. Only faults pass mustFail; a delay may name a call that returns nothing.
    for (std::size_t i = 0; i < kCallCount; ++i) {
      const CallInfo& info = Info(static_cast<Call>(i));
      if (!SameText(name, info.name)) continue;
      if (mustFail && !info.canFail) {
        error = std::string(info.name) + " returns nothing and cannot fail";
        return false;
      }
      call = static_cast<Call>(i);
      return true;
    }
    error = "unknown call " + name;
    return false;
  }

  bool ReadPortOptions(const std::vector<Token>& tokens, std::size_t first, Port& port,
                       std::string& error) {
    if (!ApplyOptions(kPortFields, tokens, first, port, error)) return false;
    // Holds for the current line only; AddPort and StatePortLine copy it into the lasting lists
    // that Finish reads.
    LineGivesCondition = HasOption(tokens, "condition");
    return true;
  }

  bool AddPort(const std::string& name, const Port& options, std::string& error) {
    if (Parsed.ports.size() >= kMaxObjects) {
      error = "too many ports";
      return false;
    }
    Port port = options;
    if (!ReadLimitedText(name, MAX_PORT_NAME, "port name", port.name, error)) return false;
    if (port.name.empty()) {
      error = "a port needs a name";
      return false;
    }
    port.logName = name;
    port.server = CurrentServer;
    // The size before the push below is the index the new port will get, so these two lines must
    // keep their order.
    Parsed.servers[CurrentServer].ports.push_back(Parsed.ports.size());
    Parsed.ports.push_back(port);
    ConditionGiven.push_back(LineGivesCondition);
    return true;
  }

  bool NamesAPort(const std::wstring& name) const {
    for (const Port& port : Parsed.ports) {
      if (lstrcmpiW(port.name.c_str(), name.c_str()) == 0) return true;
    }
    return false;
  }

  // The ports that a following connection line applies to: [first, end) by
  // step, or the port a state's port line describes.
  struct Pending {
    // The defaults make an empty range, which together with a null `described` means that no
    // connection line is expected.
    std::size_t first = 0, end = 0, step = 1;
    Port* described = nullptr;
  };

  // A port line of a state, for settling its condition at the end.
  struct StateEntry {
    std::size_t server, state, entry;
    bool conditionGiven;
  };
  Port& Described(const StateEntry& e) {
    return Parsed.servers[e.server].states[e.state][e.entry].value;
  }

  Model& Parsed;
  std::size_t CurrentServer = 0;
  Pending PendingPorts;
  bool InState = false;  // port lines describe a state of the current server
  bool LineGivesCondition = false;
  std::vector<bool> ConditionGiven;  // per port
  std::vector<int> FaultLines;       // per fault
  std::vector<int> DelayLines;       // per delay
  const Token* Outcome = nullptr;    // the error= or ms= of the line being read
  std::vector<StateEntry> StateEntries;
};

}  // namespace

bool ParseFixture(const char* text, Model& model, FixtureError& error) {
  Parser parser(model);
  std::vector<Token> tokens;
  int number = 0;
  // Null text is read as empty, which succeeds and leaves a model with just the local server.
  const char* p = text ? text : "";
  for (;;) {
    const char* end = p;
    while (*end && *end != '\n') ++end;
    ++number;
    std::string line(p, end);
    // Line runs only when the split succeeded, so it does not see half-read tokens. Both write
    // their message to the same place, and the number added to it counts from 1.
    if (!SplitLine(line, tokens, error.message) || !parser.Line(number, tokens, error.message)) {
      error.line = number;
      return false;
    }
    // The last line needs no line end. Text that does end with one yields a final empty line,
    // which Line accepts.
    if (!*end) break;
    p = end + 1;
  }
  return parser.Finish(error);
}

}  // namespace sim
