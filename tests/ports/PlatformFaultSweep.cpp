// Every platform failure at every position: one scenario (connect, refresh,
// port control, refresh, reconnect, port control, refresh, disconnect) runs
// once without a fault to count the calls, then once for each remote-access
// call failing at each position it is made, once or from there on, with two
// error numbers, with and without an alternate account. After every step the
// port list must agree with itself, Diagnostic must read as the step's outcome
// demands, every platform buffer handed out must have been released exactly
// once, and the ports the fault did not concern must read as in the run
// without it.
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "ReliabilityTest.h"

namespace orvantis::testing {
namespace {

// Connected, idle, disconnected with a connection, connected again (the same
// user in other letters), and an unknown condition.
const char kPorts[] =
    "server local\n"
    "port A media=PPTP condition=5 speed=1000\n"
    "  connection user=alice domain=CORP remote=R1 duration=10 ip=10.0.0.1 in=1 out=2\n"
    "port B media=PPTP condition=3 speed=2000\n"
    "port C media=modem condition=1 speed=3000\n"
    "  connection user=bob domain=CORP remote=R2 duration=20 ip=10.0.0.2 in=3 out=4\n"
    "port D media=L2TP condition=5 speed=4000\n"
    "  connection user=ALICE domain=LAB remote=R3 duration=30 ip=10.0.0.3 in=5 out=6\n"
    "port E media=ISDN condition=9 speed=5000\n";
const wchar_t* const kPortNames[] = {L"A", L"B", L"C", L"D", L"E"};

const char* const kCalls[] = {
    "MprAdminServerConnect",  "MprAdminPortEnum",  "MprAdminPortGetInfo", "MprAdminConnectionGetInfo",
    "MprAdminPortDisconnect", "MprAdminPortReset", "MprAdminBufferFree",
};

// One line of the simulator's log, taken apart.
struct LoggedCall {
  std::string function;
  std::string port;       // empty when the line names none
  long result = -1;       // -1 for a call without a result (MprAdminServerDisconnect)
  long read = -1;         // entries read, for a successful enumeration
  bool injected = false;  // failed with the injected error number

  LoggedCall(const std::string& line, long injectedError) {
    function = line.substr(0, line.find(' '));
    size_t at = line.find(" port=");
    if (at != std::string::npos) port = line.substr(at + 6, line.find(' ', at + 6) - at - 6);
    at = line.find("-> ");
    if (at != std::string::npos) result = std::stol(line.substr(at + 3));
    at = line.find(" read=");
    if (at != std::string::npos) read = std::stol(line.substr(at + 6));
    injected = result == injectedError && read < 0 && line.find(" fault ") == std::string::npos;
  }
  bool Is(const char* name) const { return function == name; }
  // Whether the call handed out a buffer that must be released.
  bool HandsOutBuffer() const {
    if (Is("MprAdminPortEnum")) return read >= 1;
    return (Is("MprAdminPortGetInfo") || Is("MprAdminConnectionGetInfo")) && result == 0;
  }
};

// What one step asked of the platform, from its log lines.
struct StepCalls {
  std::vector<LoggedCall> calls;
  int handedOut = 0, released = 0, failedReleases = 0, delivered = 0, disconnects = 0;
  long connectResult = -1;  // -1: the step made no connect
  long enumFailure = -1;    // the number of a failed enumeration call; -1 for none
  std::set<std::string> injectedPorts;

  StepCalls(const std::vector<std::string>& lines, long injectedError) {
    for (const std::string& line : lines) {
      const LoggedCall& call = calls.emplace_back(line, injectedError);
      handedOut += call.HandsOutBuffer();
      released += call.Is("MprAdminBufferFree");
      failedReleases += call.Is("MprAdminBufferFree") && call.result != 0;
      delivered += call.Is("MprAdminPortEnum") && call.read >= 1;
      disconnects += call.Is("MprAdminPortDisconnect");
      if (call.Is("MprAdminPortEnum") && call.result != 0 && call.result != 234) enumFailure = call.result;
      if (call.Is("MprAdminServerConnect")) connectResult = call.result;
      if (call.injected && !call.port.empty()) injectedPorts.insert(call.port);
    }
  }
};

struct Fault {
  const char* call = nullptr;  // none: the run without a fault
  int position = 0;
  bool onward = false;  // from the position on, not once
  long error = 0;

  std::string Line() const {
    if (!call) return {};
    return std::string("fault ") + call + " error=" + std::to_string(error) +
           " from=" + std::to_string(position) + (onward ? "" : " times=1") + "\n";
  }
  std::string Label() const { return call ? Line() : "no fault"; }
};

// Each port's status by name, one map per step.
using Statuses = std::map<std::wstring, std::wstring>;

std::wstring StatusOf(IRASPort* port) {
  std::wstring status;
  for (auto getter : {&IRASPort::get_ConditionName, &IRASPort::get_Username, &IRASPort::get_Domain,
                      &IRASPort::get_RemoteMachine, &IRASPort::get_IP})
    status += Read(port, getter) + L"|";
  for (auto getter : {&IRASPort::get_Condition, &IRASPort::get_ConnectDuration, &IRASPort::get_BytesIn,
                      &IRASPort::get_BytesOut, &IRASPort::get_Speed})
    status += std::to_wstring(ReadNumber(port, getter)) + L"|";
  return status;
}

struct Step {
  const char* name;
  std::function<HRESULT(RRASServer&)> call;
};

const Step kScenario[] = {
    {"Connect", [](RRASServer& s) { return s.Connect(); }},
    {"Refresh", [](RRASServer& s) { return s.Refresh(); }},
    {"HangUpPort(2)", [](RRASServer& s) { return s.HangUpPort(Selector::Number(2).Get()); }},
    {"ResetPort(C)", [](RRASServer& s) { return s.ResetPort(Selector::Name(L"C").Get()); }},
    {"HangUpUser(alice)", nullptr},  // run by the sweep, which checks the count
    {"Refresh", [](RRASServer& s) { return s.Refresh(); }},
    {"Connect again", [](RRASServer& s) { return s.Connect(); }},
    // After a failed reconnect this acts on the earlier list without a session.
    {"HangUpPort(2)", [](RRASServer& s) { return s.HangUpPort(Selector::Number(2).Get()); }},
    {"Refresh", [](RRASServer& s) { return s.Refresh(); }},
    {"Disconnect", [](RRASServer& s) { return s.Disconnect(); }},
    {"Refresh without a session", [](RRASServer& s) { return s.Refresh(); }},
};

class PlatformFaultSweep : public PortsTest {
protected:
  struct Outcome {
    std::map<std::string, int> calls;  // how many calls of each function were made
    int failedAt = 0;                  // the position of the first injected failure; 0 for none
  };

  // Runs the scenario on a new server object under `fault`, filling `statuses`
  // with each step's port statuses.
  Outcome Run(const Fault& fault, bool withAccount, std::vector<Statuses>& statuses,
              const std::vector<Statuses>* baseline) {
    SCOPED_TRACE(fault.Label() + (withAccount ? " with an account" : " without an account"));
    SimReset();  // forgets buffers whose release was made to fail in the run before
    server_.Reset();
    LONG blocksBefore = heap::LiveBlocks();
    EXPECT_EQ(0, SimLoadFixture((kPorts + fault.Line()).c_str()));
    SimClearLog();
    server_ = TakeNew(new RRASServer);
    RRASServer* server = server_.Get();
    if (withAccount) {
      ScopedBstr user(SysAllocString(L"admin")), password(SysAllocString(L"pw"));
      server->put_Username(user.Get());
      server->put_Password(password.Get());
    }

    Outcome outcome;
    std::map<std::string, int>& calls = outcome.calls;
    std::set<std::string> concerned;  // ports named by a failed call so far
    int failedReleases = 0;
    statuses.clear();
    for (size_t s = 0; s < ARRAYSIZE(kScenario); ++s) {
      const Step& step = kScenario[s];
      SCOPED_TRACE(std::string("step ") + std::to_string(s + 1) + " " + step.name);
      LONG countBefore = Count();
      LONG connectedBefore = IsConnected();
      std::wstring diagnosticBefore = Diagnostic();
      LONG alicePorts = PortsOf(L"alice");

      HRESULT hr;
      LONG hungUp = -1;
      if (step.call) {
        hr = step.call(*server);
      } else {
        ScopedBstr alice(SysAllocString(L"alice"));
        hr = server->HangUpUser(alice.Get(), &hungUp);
      }

      StepCalls made(TakeSimCalls(), fault.error);
      for (const LoggedCall& call : made.calls) {
        ++calls[call.function];
        if (call.injected && !outcome.failedAt) outcome.failedAt = calls[call.function];
      }
      concerned.insert(made.injectedPorts.begin(), made.injectedPorts.end());
      failedReleases += made.failedReleases;

      // Buffers: each one handed out released once, none outstanding but
      // those whose release was made to fail.
      EXPECT_EQ(made.handedOut, made.released) << "buffers handed out and releases";
      EXPECT_EQ(failedReleases, SimOutstandingBuffers()) << "outstanding buffers";
      EXPECT_EQ(0, SimBufferFaults()) << "doubly released or foreign buffers";

      // The list.
      EXPECT_EQ("", ListDisagreement(server));
      LONG count = Count();
      LONG connected = IsConnected();
      const std::string name = step.name;
      if (made.connectResult >= 0) {
        bool opened = made.connectResult == 0;
        EXPECT_EQ(opened ? 1 : 0, connected);
        EXPECT_EQ(opened ? made.delivered : countBefore, count) << "ports gathered";
        for (LONG n = 1; opened && n <= count; ++n) EXPECT_EQ(kPortNames[n - 1], PortName(n)) << "port " << n;
      } else if (name == "Disconnect") {
        EXPECT_EQ(0, connected);
        EXPECT_EQ(connectedBefore ? 0 : countBefore, count);
      } else {
        EXPECT_EQ(connectedBefore, connected);
        EXPECT_EQ(countBefore, count);
      }

      // Results and Diagnostic.
      bool refresh = name.find("Refresh") == 0;
      EXPECT_EQ(refresh && !connectedBefore ? E_INVALIDARG : S_OK, hr);
      std::wstring diagnostic = Diagnostic();
      if (made.connectResult == 0 && made.enumFailure < 0) {
        EXPECT_EQ(0u, diagnostic.find(L"Connected OK: ")) << "came: " << diagnostic;
      } else {
        EXPECT_EQ(ExpectedDiagnostic(name, made, withAccount, connectedBefore, count, diagnosticBefore), diagnostic);
      }
      if (!step.call) {
        EXPECT_EQ(alicePorts, hungUp) << "ports whose user is alice";
        EXPECT_EQ(hungUp, made.disconnects) << "one disconnect per matching port";
      }

      // Ports the fault did not concern read as without it.
      statuses.push_back(StatusesOf());
      if (baseline && ConfinedToItsPorts(fault)) {
        for (const auto& [name, status] : statuses.back()) {
          if (concerned.count(std::string(name.begin(), name.end()))) continue;
          auto expected = (*baseline)[s].find(name);
          std::string port(name.begin(), name.end());
          if (expected == (*baseline)[s].end()) {
            ADD_FAILURE() << "port " << port << " is missing from the run without a fault";
          } else {
            EXPECT_EQ(expected->second, status) << "port " << port;
          }
        }
      }
    }
    server_.Reset();
    EXPECT_EQ(0, ServerModule::LockCount()) << "objects left alive";
    EXPECT_EQ(blocksBefore, heap::LiveBlocks()) << "module heap blocks not freed";
    TakeSimCalls();
    return outcome;
  }

  // Diagnostic after a step that did not connect successfully: the connect's
  // failure, or the bracket's text when the step ran the bracket.
  static std::wstring ExpectedDiagnostic(const std::string& step, const StepCalls& made, bool withAccount,
                                         LONG connectedBefore, LONG count, const std::wstring& before) {
    if (made.connectResult > 0) return L"Not connected: " + std::to_wstring(made.connectResult);
    if (made.connectResult == 0) return L"Can't enum ports: " + std::to_wstring(made.enumFailure);
    const std::wstring bracket = withAccount ? L"Impersonation OK" : before;
    if (step == "HangUpPort(2)") return withAccount && count >= 2 ? bracket : L"Type=3,Value=2";
    if (step == "ResetPort(C)") return count >= 3 ? bracket : before;
    if (step.find("Refresh") == 0 && !connectedBefore) return before;  // refused before the bracket
    return bracket;
  }

  // Faults whose effect stays on the ports of the failed calls; a failed
  // connect or enumeration changes the list itself.
  static bool ConfinedToItsPorts(const Fault& fault) {
    return fault.call && fault.call != std::string("MprAdminServerConnect") &&
           fault.call != std::string("MprAdminPortEnum");
  }

  Statuses StatusesOf() {
    Statuses statuses;
    for (LONG n = 1, count = Count(); n <= count; ++n) {
      ComPtr<IRASPort> port = Port(n);
      statuses[Read(port.Get(), &IRASPort::get_Name)] = StatusOf(port.Get());
    }
    return statuses;
  }

  LONG PortsOf(const wchar_t* user) {
    LONG matching = 0;
    for (LONG n = 1, count = Count(); n <= count; ++n)
      matching += lstrcmpiW(Read(Port(n).Get(), &IRASPort::get_Username).c_str(), user) == 0;
    return matching;
  }
};

TEST_F(PlatformFaultSweep, EveryCallFailingAtEveryPosition) {
  int runs = 0;
  std::set<std::pair<std::string, int>> positions;  // each call and position at which a failure took place
  for (bool withAccount : {false, true}) {
    std::vector<Statuses> baseline;
    std::map<std::string, int> made = Run(Fault{}, withAccount, baseline, nullptr).calls;
    ASSERT_FALSE(HasFatalFailure());
    for (long error : {1722L, 234L}) {
      for (bool onward : {false, true}) {
        for (const char* call : kCalls) {
          for (int k = 1; k <= made[call]; ++k) {
            Fault fault{call, k, onward, error};
            std::vector<Statuses> statuses;
            int failedAt = Run(fault, withAccount, statuses, &baseline).failedAt;
            ++runs;
            if (failedAt) positions.emplace(call, failedAt);
            if (HasFailure()) return;  // the first faulty run is enough to read
          }
        }
      }
    }
    if (!withAccount) {
      std::printf("[platform fault sweep] calls per scenario:");
      for (const char* call : kCalls) std::printf(" %s %d", call + 8, made[call]);
      std::printf("\n");
    }
  }
  std::printf(
      "[platform fault sweep] %d failure positions, %d runs of %zu steps (once and from there "
      "on, errors 1722 and 234, with and without an account)\n",
      static_cast<int>(positions.size()), runs, ARRAYSIZE(kScenario));
  SimReset();
}

}  // namespace
}  // namespace orvantis::testing
