// Refresh: the four queries per port, the condition table, ports without a
// connection, and failed queries that change nothing.
#include "PortsTest.h"

namespace orvantis::testing {
namespace {

// Runs Refresh against simulator fixtures and compares everything a port reports as one line of
// text. Connect loads a fixture, opens the session and clears the log, so what TakeSimCalls
// returns afterwards comes from the calls under test. StatusOf fetches a port through Item and
// hands it to Status, which joins its getters' values. Fault lines added to a fixture make single
// queries fail, and the expected text then shows which fields kept their earlier values.
const char kConnectedPort[] =
    "server local\n"
    "port VPN1-0 media=PPTP condition=5 speed=10000\n"
    "  connection user=alice domain=CORP remote=LAPTOP7 duration=360 ip=10.0.0.5 in=1200 out=3400\n";

// Every status property of a port on one line.
std::wstring Status(IRASPort* port) {
  // ReadNumber starts from 0x5eed, so a getter that succeeds without writing its result shows up
  // as 24301 and not as a believable 0.
  auto number = [port](HRESULT (STDMETHODCALLTYPE IRASPort::*getter)(LONG*)) {
    return std::to_wstring(ReadNumber(port, getter));
  };
  // A null text and an empty one both print as nothing, as in "domain= remote=".
  return number(&IRASPort::get_Condition) + L" '" + Read(port, &IRASPort::get_ConditionName) +
         L"' user=" + Read(port, &IRASPort::get_Username) + L" domain=" +
         Read(port, &IRASPort::get_Domain) + L" remote=" + Read(port, &IRASPort::get_RemoteMachine) +
         L" duration=" + number(&IRASPort::get_ConnectDuration) + L" ip=" +
         Read(port, &IRASPort::get_IP) + L" in=" + number(&IRASPort::get_BytesIn) + L" out=" +
         number(&IRASPort::get_BytesOut) + L" speed=" + number(&IRASPort::get_Speed);
}

class RefreshTest : public PortsTest {
protected:
  // Takes a one-based position and asks Item anew on each call, so the text shows the port's state
  // at that moment.
  std::wstring StatusOf(LONG n) {
    ComPtr<IRASPort> port = Port(n);
    return port ? Status(port.Get()) : L"(no port)";
  }
  // Matches the beginning of a line only. A start that ends in a space after the port name keeps
  // P1 from also counting P10.
  static int CountCalls(const std::vector<std::string>& calls, const std::string& start) {
    int count = 0;
    for (const std::string& call : calls) count += call.compare(0, start.size(), start) == 0;
    return count;
  }
};

TEST_F(RefreshTest, WithoutSessionRefusesAndTouchesNothing) {
  Load(kConnectedPort);
  EXPECT_EQ(E_INVALIDARG, server_->Refresh());
  Connect(kConnectedPort);
  server_->Refresh();
  // Taken after a successful Refresh, so that the port has connection data which a refused Refresh
  // could damage.
  std::wstring before = StatusOf(1);
  SetText(&IRRASServer::put_Server, L"NOSUCH");
  server_->Connect();  // fails; the port list stays
  SimClearLog();
  EXPECT_EQ(E_INVALIDARG, server_->Refresh());
  EXPECT_TRUE(TakeSimCalls().empty());
  EXPECT_EQ(before, StatusOf(1));
  // The message is still the one left by the failed Connect; the refused Refresh did not replace
  // it.
  EXPECT_EQ(L"Not connected: 1722", Diagnostic());
}

TEST_F(RefreshTest, FillsEveryFieldOfAConnectedPortWithFourQueries) {
  Connect(kConnectedPort);
  ASSERT_EQ(S_OK, server_->Refresh());
  EXPECT_EQ(L"5 'Authenticated' user=alice domain=CORP remote=LAPTOP7 duration=360 ip=10.0.0.5 "
            L"in=1200 out=3400 speed=10000",
            StatusOf(1));
  // Each buffer is freed before the next query starts, so at most one is held at a time.
  const std::vector<std::string> expected = {
      "MprAdminPortGetInfo level=0 port=VPN1-0 -> 0",       "MprAdminBufferFree -> 0",
      "MprAdminPortGetInfo level=1 port=VPN1-0 -> 0",       "MprAdminBufferFree -> 0",
      "MprAdminConnectionGetInfo level=0 port=VPN1-0 -> 0", "MprAdminBufferFree -> 0",
      "MprAdminConnectionGetInfo level=1 port=VPN1-0 -> 0", "MprAdminBufferFree -> 0",
  };
  // StatusOf has already run, so this also shows that the getters answer from the record without
  // asking the platform.
  EXPECT_EQ(expected, TakeSimCalls());
}

TEST_F(RefreshTest, CountersOf2To31AndAboveReadNegative) {
  Connect("server local\n"
          "port P condition=5 speed=4294967295\n"
          "  connection user=u in=2147483648 out=4294967295 duration=3000000000\n");
  server_->Refresh();
  ComPtr<IRASPort> port = Port(1);
  // The unsigned 32-bit values keep their bits when read as LONG: 2147483648 becomes -2147483648,
  // 4294967295 becomes -1 and 3000000000 becomes -1294967296.
  EXPECT_EQ(LONG(0x80000000), ReadNumber(port.Get(), &IRASPort::get_BytesIn));
  EXPECT_EQ(-1, ReadNumber(port.Get(), &IRASPort::get_BytesOut));
  EXPECT_EQ(-1, ReadNumber(port.Get(), &IRASPort::get_Speed));
  EXPECT_EQ(LONG(3000000000u), ReadNumber(port.Get(), &IRASPort::get_ConnectDuration));
}

// One row per condition code: the name the port must report, and whether its connection is still
// queried and shown.
struct ConditionCase {
  DWORD code;
  const wchar_t* name;
  bool keepsConnection;
};

// Every port carries a connection; the condition decides whether it is asked.
TEST_F(RefreshTest, ConditionTableNamesTheCodeAndDropsTheConnectionOf036) {
  // Codes 0, 3 and 6 drop the connection. The unnamed codes 7 and 9 keep it, so an unknown
  // condition counts as possibly connected.
  const ConditionCase cases[] = {
      {0, L"Non operational", false}, {1, L"Disconnected", true},  {2, L"Calling back", true},
      {3, L"Waiting for call", false}, {4, L"Authenticating", true}, {5, L"Authenticated", true},
      {6, L"Initializing", false},     {7, L"Unknown", true},        {9, L"Unknown", true},
  };
  std::string fixture = "server local\n";
  for (const ConditionCase& c : cases) {
    // Name, user and speed all derive from the code, so code 5 gives P5, u5 and 105, and data that
    // lands on the wrong port shows.
    fixture += "port P" + std::to_string(c.code) + " condition=" + std::to_string(c.code) + " speed=" +
               std::to_string(100 + c.code) + "\n  connection user=u" + std::to_string(c.code) +
               " domain=D remote=R duration=5 ip=10.0.0.1 in=1 out=2\n";
  }
  Connect(fixture.c_str());
  ASSERT_EQ(S_OK, server_->Refresh());
  // Taken once, before the loop, because TakeSimCalls empties the log.
  std::vector<std::string> calls = TakeSimCalls();
  for (LONG n = 1; n <= LONG(ARRAYSIZE(cases)); ++n) {
    const ConditionCase& c = cases[n - 1];
    std::wstring code = std::to_wstring(c.code);
    std::wstring speed = std::to_wstring(100 + c.code);
    // The speed stays in both forms because it comes from the port's level 1 query, not from the
    // connection.
    std::wstring expected =
        c.keepsConnection
            ? code + L" '" + c.name + L"' user=u" + code +
                  L" domain=D remote=R duration=5 ip=10.0.0.1 in=1 out=2 speed=" + speed
            : code + L" '" + c.name + L"' user=Not connected domain= remote= duration=0 ip= in=0 out=0 speed=" +
                  speed;
    EXPECT_EQ(expected, StatusOf(n)) << "condition " << c.code;
    // Two means one query at each level; a dropped connection must not be queried at all.
    EXPECT_EQ(c.keepsConnection ? 2 : 0,
              CountCalls(calls, "MprAdminConnectionGetInfo level=0 port=P" + std::to_string(c.code) + " ") +
                  CountCalls(calls, "MprAdminConnectionGetInfo level=1 port=P" + std::to_string(c.code) + " "))
        << "connection queries for condition " << c.code;
  }
}

TEST_F(RefreshTest, APortThatWasConnectedAndIsIdleNowIsClearedButKeepsItsSpeed) {
  Connect(kConnectedPort);
  server_->Refresh();
  // This changes the simulator's port, which then reports condition 3; the server's record follows
  // only at the next Refresh.
  server_->HangUpPort(Selector::Number(1).Get());
  EXPECT_EQ(L"5 'Authenticated' user=alice domain=CORP remote=LAPTOP7 duration=360 ip=10.0.0.5 "
            L"in=1200 out=3400 speed=10000",
            StatusOf(1))
      << "port control changes no record";
  server_->Refresh();
  EXPECT_EQ(L"3 'Waiting for call' user=Not connected domain= remote= duration=0 ip= in=0 out=0 speed=10000",
            StatusOf(1));
}

struct FailedQueryCase {
  const char* label;
  const char* fault;
  const wchar_t* expected;
};

// Each query's failure keeps exactly the fields that query sets.
TEST_F(RefreshTest, AFailedQueryChangesNothingItWouldHaveSet) {
  // A failed query does not stop the later ones. When query 1 fails on a new record there is no
  // connection to ask about, yet query 2 still sets the speed. When query 3 fails the user is
  // empty, not "Not connected", and query 4 still fills the address and counters.
  const FailedQueryCase cases[] = {
      {"query 1", "fault MprAdminPortGetInfo error=1722 level=0\n",
       L"0 '' user=Not connected domain= remote= duration=0 ip= in=0 out=0 speed=10000"},
      {"query 2", "fault MprAdminPortGetInfo error=1722 level=1\n",
       L"5 'Authenticated' user=alice domain=CORP remote=LAPTOP7 duration=360 ip=10.0.0.5 in=1200 out=3400 speed=0"},
      {"query 3", "fault MprAdminConnectionGetInfo error=5 level=0\n",
       L"5 'Authenticated' user= domain= remote= duration=0 ip=10.0.0.5 in=1200 out=3400 speed=10000"},
      {"query 4", "fault MprAdminConnectionGetInfo error=5 level=1\n",
       L"5 'Authenticated' user=alice domain=CORP remote=LAPTOP7 duration=360 ip= in=0 out=0 speed=10000"},
  };
  for (const FailedQueryCase& c : cases) {
    // Ends the previous case's session so that Connect builds new records; values left from that
    // case would hide what the failed query did not set.
    server_->Disconnect();
    Connect((std::string(kConnectedPort) + c.fault).c_str());
    EXPECT_EQ(S_OK, server_->Refresh()) << c.label;
    EXPECT_EQ(c.expected, StatusOf(1)) << c.label;
    // A result of 0 means the text begins with "Connected OK"; whatever follows is not compared.
    EXPECT_EQ(0u, Diagnostic().find(L"Connected OK")) << "a failed query is silent: " << c.label;
  }
}

// A refresh asks MprAdminPortGetInfo twice per port, at level 0 and then level 1, so with one port
// the third call opens the second refresh.
TEST_F(RefreshTest, AFailedFirstQueryKeepsTheEarlierConditionAndConnection) {
  // The second refresh's level-0 port query (the third call) fails.
  Connect((std::string(kConnectedPort) + "fault MprAdminPortGetInfo error=1722 level=0 from=3\n").c_str());
  server_->Refresh();
  // Makes the simulator's state differ from the record. Without it, a query that succeeded would
  // give the same text as one that failed.
  server_->HangUpPort(Selector::Number(1).Get());
  SimClearLog();
  server_->Refresh();
  EXPECT_EQ(L"5 'Authenticated' user=alice domain=CORP remote=LAPTOP7 duration=360 ip=10.0.0.5 "
            L"in=1200 out=3400 speed=10000",
            StatusOf(1));
  std::vector<std::string> calls = TakeSimCalls();
  EXPECT_EQ(2, CountCalls(calls, "MprAdminConnectionGetInfo"))
      << "the connection queries follow the earlier connection handle";
}

TEST_F(RefreshTest, AnEmptyListRunsOnlyTheBracket) {
  Connect("server local\n");
  // Set after Connect, so that Refresh is the call that logs on, impersonates and reverts; the
  // RevertToSelf count covers the whole test.
  SetUser(L"alice", L"secret");
  EXPECT_EQ(S_OK, server_->Refresh());
  EXPECT_TRUE(TakeSimCalls().empty());
  EXPECT_EQ(1, security_.CountOf("RevertToSelf"));
  EXPECT_EQ(L"Impersonation OK", Diagnostic());
}

}  // namespace
}  // namespace orvantis::testing
