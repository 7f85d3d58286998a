// The server object's session, its texts, the alternate account with the
// impersonation bracket and the cached logon token, and Diagnostic.
#include <functional>

#include "PortsTest.h"

namespace orvantis::testing {
namespace {

using Strings = std::vector<std::string>;

// The two servers differ in port count and first port name, so a test can tell which one a session
// reached: 1 port and COM1 for the local server, 2 ports and VPN7 for RAS01. NOSUCH and RAS02,
// used further down, are not in the script, so connecting to them fails.
const char kLocalAndRemote[] =
    "server local\n"
    "port COM1 media=rastapi device=\"Standard Modem\" type=modem condition=3 speed=56000\n"
    "server RAS01\n"
    "port VPN7 media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn condition=3 speed=0\n"
    "port VPN8 media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn condition=3 speed=0\n";

using SessionTest = PortsTest;

TEST_F(SessionTest, NewObjectIsEmptyAndNotConnected) {
  EXPECT_EQ(0, IsConnected());
  EXPECT_EQ(0, Count());
  EXPECT_EQ(L"", Read(server_.Get(), &RRASServer::get_Server));
  EXPECT_EQ(L"", Read(server_.Get(), &RRASServer::get_Username));
  EXPECT_EQ(L"", Diagnostic());
}

TEST_F(SessionTest, TextsAreCopiedUpToTheirFirstNullAndNullReadsEmpty) {
  // The length 10 counts five characters of RAS01, the null and four of tail. SysAllocStringLen
  // keeps the null inside the BSTR, so a setter that trusted the BSTR length would store all ten
  // characters instead of five.
  ScopedBstr embedded(SysAllocStringLen(L"RAS01\0tail", 10));
  ASSERT_EQ(S_OK, server_->put_Server(embedded.Get()));
  EXPECT_EQ(L"RAS01", Read(server_.Get(), &RRASServer::get_Server));
  SetText(&IRRASServer::put_Username, L"alice");
  EXPECT_EQ(L"alice", Read(server_.Get(), &RRASServer::get_Username));
  // A null BSTR counts as an empty string in COM, so it has to replace alice, not leave it in
  // place.
  SetText(&IRRASServer::put_Username, nullptr);
  EXPECT_EQ(L"", Read(server_.Get(), &RRASServer::get_Username));
}

TEST_F(SessionTest, EveryGetterRefusesANullOutPointer) {
  auto* s = server_.Get();
  EXPECT_EQ(E_POINTER, s->get_Count(nullptr));
  EXPECT_EQ(E_POINTER, s->get__NewEnum(nullptr));
  // The selector is a usable one, so the null out pointer is the one thing left to refuse.
  EXPECT_EQ(E_POINTER, s->get_Item(Selector::Number(1).Get(), nullptr));
  EXPECT_EQ(E_POINTER, s->get_Server(nullptr));
  EXPECT_EQ(E_POINTER, s->get_IsConnected(nullptr));
  EXPECT_EQ(E_POINTER, s->get_Username(nullptr));
  EXPECT_EQ(E_POINTER, s->get_Diagnostic(nullptr));
  EXPECT_EQ(E_POINTER, s->get_Whoami(nullptr));
  EXPECT_EQ(E_POINTER, s->get_WhoamiProcess(nullptr));
}

TEST_F(SessionTest, ConnectWithoutServerReachesTheLocalServerAndListsItsPorts) {
  Load(kLocalAndRemote);
  // Set after Load and directly before Connect, because a system call in between could overwrite
  // the thread's last error. The odd value makes it recognisable in the Diagnostic text.
  SetLastError(4321);
  ASSERT_EQ(S_OK, server_->Connect());
  EXPECT_EQ(1, IsConnected());
  EXPECT_EQ(1, Count());
  EXPECT_EQ(L"COM1", PortName(1));
  EXPECT_EQ(L"Connected OK: 4321", Diagnostic()) << "the thread's last error, not the result";
  EXPECT_TRUE(security_.calls.empty()) << "no alternate account, no logon";
}

TEST_F(SessionTest, ConnectToANamedServer) {
  Load(kLocalAndRemote);
  SetText(&IRRASServer::put_Server, L"RAS01");
  server_->Connect();
  EXPECT_EQ(1, IsConnected());
  EXPECT_EQ(L"VPN7", PortName(1));
  EXPECT_EQ(L"VPN8", PortName(2));
}

TEST_F(SessionTest, FailedConnectReportsTheNumberAndLeavesTheEarlierPortList) {
  // The first session gives the list something to keep. The failed Connect below still ends that
  // session, so IsConnected drops to 0 while the one local port stays listed.
  Connect(kLocalAndRemote);
  SetText(&IRRASServer::put_Server, L"NOSUCH");
  ASSERT_EQ(S_OK, server_->Connect());
  EXPECT_EQ(L"Not connected: 1722", Diagnostic());
  EXPECT_EQ(0, IsConnected());
  EXPECT_EQ(1, Count());
  EXPECT_EQ(L"COM1", PortName(1));
  // Disconnect without a session leaves the list too; Refresh refuses.
  server_->Disconnect();
  // The list is emptied by a Disconnect that closes a session; here the failed Connect had already
  // left none open, so COM1 remains.
  EXPECT_EQ(1, Count());
  EXPECT_EQ(E_INVALIDARG, server_->Refresh());
}

TEST_F(SessionTest, ConnectWhileConnectedClosesTheOldSessionFirst) {
  Connect(kLocalAndRemote);
  SetText(&IRRASServer::put_Server, L"RAS01");
  server_->Connect();
  // The fixture's Connect leaves the call log empty, so the first entry here comes from the second
  // Connect.
  Strings calls = TakeSimCalls();
  // Guards the two indexed reads below. It is a lower bound because the port enumeration adds its
  // own calls after these two.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(0u, calls[0].find("MprAdminServerDisconnect")) << calls[0];
  EXPECT_EQ(0u, calls[1].find("MprAdminServerConnect")) << calls[1];
  // The new list replaces the old one: 2 ports, not 1 + 2 = 3.
  EXPECT_EQ(2, Count());
}

TEST_F(SessionTest, SettingServerWhileConnectedChangesNothingUntilTheNextConnect) {
  Connect(kLocalAndRemote);
  SetText(&IRRASServer::put_Server, L"RAS01");
  EXPECT_EQ(1, IsConnected());
  EXPECT_EQ(L"COM1", PortName(1));
  EXPECT_TRUE(TakeSimCalls().empty());
}

TEST_F(SessionTest, DisconnectReleasesThePortsAndClosesTheSessionOnce) {
  Connect();
  ComPtr<IRASPort> held = Port(3);
  ASSERT_EQ(S_OK, server_->Disconnect());
  EXPECT_EQ(0, IsConnected());
  EXPECT_EQ(0, Count());
  // Taking the calls also empties the log, which is why the second Disconnect can be checked for
  // an empty one.
  EXPECT_EQ(1u, TakeSimCalls().size()) << "one MprAdminServerDisconnect";
  server_->Disconnect();
  EXPECT_TRUE(TakeSimCalls().empty()) << "a second Disconnect makes no call";
  EXPECT_EQ(L"COM1", Read(held.Get(), &IRASPort::get_Name)) << "a held port outlives the list";
}

TEST_F(SessionTest, ReleasingTheObjectClosesTheSessionAndKeepsHeldPortsReadable) {
  Connect();
  ComPtr<IRASPort> held = Port(1);
  // Drops the test's reference to the server object. The held port does not keep that object
  // alive, so the session closes here. From this line on server_ is null and the helpers that go
  // through it cannot be used.
  server_.Reset();
  Strings calls = TakeSimCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(0u, calls[0].find("MprAdminServerDisconnect")) << calls[0];
  EXPECT_EQ(L"VPN1-0", Read(held.Get(), &IRASPort::get_Name));
  EXPECT_EQ(1, ServerModule::LockCount()) << "only the held port is left";
  EXPECT_TRUE(security_.calls.empty()) << "destruction neither logs on nor impersonates";
}

// The bracket: which operations run it, once each.
struct BracketCase {
  // Names the row in failure messages and is also compared with "Connect" to find the row that
  // logs on, so renaming that row changes what the test expects.
  const char* operation;
  std::function<void(RRASServer&)> call;
  bool bracketed;
};

// The rows run in this order on one object and depend on it. Connect comes first and makes the
// logon whose token the later rows reuse; the rows up to the first Disconnect need an open
// session, and the last two need it closed. Selectors that name no port, 0 and 4, end before the
// bracket. Disconnect runs the bracket even without a session, while Refresh without one is
// refused before it.
const BracketCase kBracketCases[] = {
    {"Connect", [](RRASServer& s) { s.Connect(); }, true},
    {"Refresh", [](RRASServer& s) { s.Refresh(); }, true},
    {"HangUpPort(2)", [](RRASServer& s) { s.HangUpPort(Selector::Number(2).Get()); }, true},
    {"ResetPort(COM1)", [](RRASServer& s) { s.ResetPort(Selector::Name(L"COM1").Get()); }, true},
    {"HangUpUser", [](RRASServer& s) { s.HangUpUser(nullptr, nullptr); }, true},
    {"HangUpPort(0)", [](RRASServer& s) { s.HangUpPort(Selector::Number(0).Get()); }, false},
    {"ResetPort(4)", [](RRASServer& s) { s.ResetPort(Selector::Number(4).Get()); }, false},
    {"Count", [](RRASServer& s) { LONG n; s.get_Count(&n); }, false},
    {"Item", [](RRASServer& s) { ScopedVariant v; s.get_Item(Selector::Number(1).Get(), v.Receive()); }, false},
    {"_NewEnum", [](RRASServer& s) { ComPtr<IUnknown> e; s.get__NewEnum(e.Receive()); }, false},
    {"IsConnected", [](RRASServer& s) { LONG n; s.get_IsConnected(&n); }, false},
    {"Server", [](RRASServer& s) { ScopedBstr t; s.get_Server(t.Receive()); s.put_Server(t.Get()); }, false},
    {"Diagnostic", [](RRASServer& s) { ScopedBstr t; s.get_Diagnostic(t.Receive()); }, false},
    {"Whoami", [](RRASServer& s) { ScopedBstr t; s.get_Whoami(t.Receive()); }, false},
    {"WhoamiProcess", [](RRASServer& s) { ScopedBstr t; s.get_WhoamiProcess(t.Receive()); }, false},
    {"Disconnect", [](RRASServer& s) { s.Disconnect(); }, true},
    {"Disconnect when not connected", [](RRASServer& s) { s.Disconnect(); }, true},
    {"Refresh when not connected", [](RRASServer& s) { s.Refresh(); }, false},
};

TEST_F(SessionTest, ExactlyTheAdministrativeCallsRunTheBracketOnce) {
  Connect();
  // Set after the session is open, so no logon has happened yet and the table's first row makes
  // it.
  SetUser(L"alice", L"secret");
  for (const BracketCase& c : kBracketCases) {
    security_.calls.clear();
    c.call(*server_.Get());
    Strings expected;
    // The log writes handles in decimal, so the scripted token 0x7a11 appears as 31249.
    if (c.bracketed) expected = {"ImpersonateLoggedOnUser(" + std::to_string(0x7a11) + ")", "RevertToSelf"};
    // The std::string makes this a comparison of contents; two plain char pointers would be
    // compared by address.
    if (c.bracketed && c.operation == std::string("Connect")) {
      expected.insert(expected.begin(), "LogonUserW('alice','','secret',3,0)");
    }
    EXPECT_EQ(expected, security_.calls) << c.operation;
  }
}

// A thread that impersonates before the call (a service acting for its client)
// runs under its own token again after every bracketed call.
TEST_F(SessionTest, TheBracketPutsBackTheTokenOfACallerThatImpersonates) {
  Connect();
  SetUser(L"alice", L"secret");
  const std::string caller = std::to_string(0xca11);
  // The order matters: the caller's token is put back first and its handle closed afterwards,
  // since a closed handle could no longer be set on the thread. 0xca11 is logged as 51729.
  const Strings closing = {"SetThreadToken(current," + caller + ")", "CloseHandle(" + caller + ")"};
  for (const BracketCase& c : kBracketCases) {
    // The skipped rows leave session and account unchanged, so the remaining ones still meet the
    // state the table's order gives them.
    if (!c.bracketed) continue;
    security_.threadToken = ScriptedSecurity::kCallerToken;
    security_.calls.clear();
    c.call(*server_.Get());
    EXPECT_EQ(ScriptedSecurity::kCallerToken, security_.threadToken) << c.operation;
    EXPECT_EQ(0, security_.CountOf("RevertToSelf")) << c.operation;
    ASSERT_GE(security_.calls.size(), 2u) << c.operation;
    // Just the last two calls are compared, because what precedes them varies: Connect also logs
    // on. The size check above keeps end() - 2 inside the vector.
    EXPECT_EQ(closing, Strings(security_.calls.end() - 2, security_.calls.end())) << c.operation;
  }
}

// Where the caller's token cannot be kept or put back, the thread ends the call
// as itself or as the process, never as the alternate account.
TEST_F(SessionTest, ACallerTokenThatCannotBeKeptOrRestoredNeverLeavesTheAlternateAccount) {
  SetUser(L"alice", L"secret");
  server_->Disconnect();  // logs on once, so that each call below is one bracket

  security_.threadToken = ScriptedSecurity::kCallerToken;
  security_.script.setThreadTokenSucceeds = false;
  security_.calls.clear();
  server_->Disconnect();
  EXPECT_EQ(nullptr, security_.threadToken) << "a failed restore reverts to the process";
  EXPECT_EQ(1, security_.CountOf("RevertToSelf"));
  // The handle opened to keep the caller's token is closed even when putting the token back
  // failed, so it does not leak.
  EXPECT_EQ(1, security_.CountOf("CloseHandle(" + std::to_string(0xca11) + ")"));

  security_.threadToken = ScriptedSecurity::kCallerToken;
  // The earlier setThreadTokenSucceeds = false is still in force but plays no part here: without a
  // kept token nothing is impersonated and nothing has to be restored. ERROR_ACCESS_DENIED is 5,
  // the number in the Diagnostic text below.
  security_.script.openThreadTokenError = ERROR_ACCESS_DENIED;
  security_.calls.clear();
  server_->Disconnect();
  EXPECT_EQ(ScriptedSecurity::kCallerToken, security_.threadToken) << "a token that cannot be kept stays";
  EXPECT_TRUE(security_.calls.empty()) << "no impersonation without a way back";
  EXPECT_EQ(L"Impersonation Err: 5", Diagnostic());
}

// The same with the system's own thread tokens: a thread that impersonates
// itself before the call still runs under that token after it.
TEST_F(SessionTest, ARealImpersonationBeforeTheCallIsInForceAfterIt) {
  Connect();
  HANDLE process = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &process)) << GetLastError();
  ScopedHandle processToken(process);
  HANDLE alternate = nullptr;
  // Makes a separate impersonation token for the same user. It has a token id of its own, so it
  // can be told from the caller's token although the account is the same.
  ASSERT_TRUE(DuplicateToken(process, SecurityImpersonation, &alternate)) << GetLastError();
  security_.script.token = alternate;  // the server owns it from the logon on
  // LogonUserW stays scripted and hands out the duplicated token. The calls that handle tokens
  // must all be the system's, because a scripted one would leave the thread's real token
  // untouched.
  SecurityCalls& calls = Security();
  calls.ImpersonateLoggedOnUser = ::ImpersonateLoggedOnUser;
  calls.RevertToSelf = ::RevertToSelf;
  calls.CloseHandle = ::CloseHandle;
  calls.OpenThreadToken = ::OpenThreadToken;
  calls.SetThreadToken = ::SetThreadToken;
  SetUser(L"alice", L"secret");

  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation)) << GetLastError();
  // Declared right after the impersonation starts, so that a failing ASSERT, which returns from
  // the test early, still ends it. Otherwise later tests on this thread would run impersonating.
  struct Revert {
    ~Revert() { RevertToSelf(); }
  } revert;
  // Identifies the thread's token by its TokenId, since each OpenThreadToken returns a new handle
  // and handles could not be compared. Without a token the result is the bare error number, such
  // as 1008, which lacks the "token " prefix checked below.
  auto threadTokenId = [] {
    HANDLE opened = nullptr;
    // TRUE has the access check made against the process, not against the token the thread is
    // impersonating.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &opened)) return std::to_string(GetLastError());
    ScopedHandle token(opened);
    TOKEN_STATISTICS statistics{};
    DWORD size = 0;
    GetTokenInformation(opened, TokenStatistics, &statistics, sizeof statistics, &size);
    return "token " + std::to_string(statistics.TokenId.HighPart) + ":" + std::to_string(statistics.TokenId.LowPart);
  };
  const std::string before = threadTokenId();
  ASSERT_EQ(0u, before.find("token ")) << "the thread impersonates before the call";
  server_->HangUpPort(Selector::Number(1).Get());
  // This check is needed because the token comparison below would also pass if the impersonation
  // had been skipped.
  EXPECT_EQ(L"Impersonation OK", Diagnostic()) << "the alternate account was impersonated";
  EXPECT_EQ(before, threadTokenId()) << "the caller's own token after the call";
}

TEST_F(SessionTest, LogonPassesAnEmptyDomainAndANullPasswordWhenNoneWasSet) {
  SetUser(L"alice");
  server_->Disconnect();
  ASSERT_FALSE(security_.calls.empty());
  // The log quotes a text and writes (null) for a null pointer, so the empty domain and the
  // missing password can be told apart.
  EXPECT_EQ("LogonUserW('alice','',(null),3,0)", security_.calls[0]);
  EXPECT_EQ(L"Impersonation OK", Diagnostic());
}

// The logon type follows the server Connect reaches: a network logon for the
// local server, one that keeps the credentials for a named server; the
// default provider for both.
TEST_F(SessionTest, ConnectLogsOnForTheKindOfServerItReaches) {
  struct Case {
    const char* label;
    const wchar_t* server;  // null: never set
    const char* logon;
  };
  // The name alone decides: NOSUCH gets type 8 although no such server answers, and an empty name
  // counts as never set.
  const Case cases[] = {
      {"Server never set", nullptr, "LogonUserW('alice','','secret',3,0)"},
      {"Server empty", L"", "LogonUserW('alice','','secret',3,0)"},
      {"Server RAS01", L"RAS01", "LogonUserW('alice','','secret',8,0)"},
      {"Server naming no server", L"NOSUCH", "LogonUserW('alice','','secret',8,0)"},
  };
  for (const Case& c : cases) {
    // A fresh object has no cached token; with the previous one, a case for the same kind of
    // server would make no logon at all.
    server_ = TakeNew(new RRASServer);
    Load(kLocalAndRemote);
    if (c.server) SetText(&IRRASServer::put_Server, c.server);
    SetUser(L"alice", L"secret");
    // Cleared after the object was replaced, because releasing the old one closes its token and
    // that call would otherwise stand at index 0.
    security_.calls.clear();
    server_->Connect();
    ASSERT_FALSE(security_.calls.empty()) << c.label;
    EXPECT_EQ(c.logon, security_.calls[0]) << c.label;
    EXPECT_EQ(1, security_.CountOf("LogonUserW")) << c.label;
  }
}

// The cached token belongs to the kind of server it was made for: the first
// bracket that reaches the other kind closes it and logs on afresh. While a
// session is open its server decides, whatever Server has been set to since.
TEST_F(SessionTest, ATokenIsRemadeWhenTheCallsReachTheOtherKindOfServer) {
  struct Step {
    const char* what;
    std::function<void()> run;
    const char* logons;  // the logons and closes of the cached token it makes
  };
  // Returns a function instead of setting the name at once: the table is built before the first
  // step runs, and Server must change at its own step.
  auto setServer = [this](const wchar_t* name) {
    return [this, name] { SetText(&IRRASServer::put_Server, name); };
  };
  auto connect = [this] { server_->Connect(); };
  auto refresh = [this] { server_->Refresh(); };
  auto disconnect = [this] { server_->Disconnect(); };
  // One object goes through all steps, so each row depends on those before it. Disconnect from
  // RAS01 keeps the type 8 token although Server is empty, because the open session decides; the
  // next Disconnect has no session, goes by Server and changes to type 3. From RAS02 to RAS01 the
  // token stays, both being named servers. Setting Username closes the token at once, and the
  // logon waits for the next bracket.
  const Step steps[] = {
      {"Connect to the local server", connect, "logon 3"},
      {"Refresh", refresh, ""},
      {"Server RAS01 while connected", setServer(L"RAS01"), ""},
      {"Refresh of the local session", refresh, ""},
      {"HangUpUser on the local session", [this] { server_->HangUpUser(nullptr, nullptr); }, ""},
      {"Connect to RAS01", connect, "close, logon 8"},
      {"Refresh of RAS01", refresh, ""},
      {"Server empty while connected to RAS01", setServer(L""), ""},
      {"Refresh of the RAS01 session", refresh, ""},
      {"HangUpPort on the RAS01 session", [this] { server_->HangUpPort(Selector::Number(1).Get()); }, ""},
      {"Disconnect from RAS01", disconnect, ""},
      {"Disconnect without a session, Server empty", disconnect, "close, logon 3"},
      {"Server RAS02", setServer(L"RAS02"), ""},
      {"failed Connect to RAS02", connect, "close, logon 8"},
      {"Server RAS01", setServer(L"RAS01"), ""},
      {"Connect to another named server", connect, ""},
      {"Username set again", [this] { SetUser(L"alice"); }, "close"},
      {"Refresh after a new user name", refresh, "logon 8"},
  };
  Load(kLocalAndRemote);
  SetUser(L"alice", L"secret");
  const std::string token = "CloseHandle(" + std::to_string(0x7a11) + ")";
  for (const Step& step : steps) {
    security_.calls.clear();
    step.run();
    std::string seen;
    for (const std::string& call : security_.calls) {
      std::string entry;
      // An entry ends in the logon type and the provider, for example "3,0)", so the fourth
      // character from the end is the type. This holds while both are single digits.
      if (call.compare(0, 10, "LogonUserW") == 0) entry = "logon " + call.substr(call.size() - 4, 1);
      if (call == token) entry = "close";
      // Impersonating and reverting leave the entry empty and are not listed, so an expected ""
      // means that the cached token was used as it is, not that no bracket ran.
      if (!entry.empty()) seen += (seen.empty() ? "" : ", ") + entry;
    }
    EXPECT_EQ(step.logons, seen) << step.what;
  }
}

TEST_F(SessionTest, FailedLogonIsReportedRetriedEachTimeAndNeverReverted) {
  security_.script.logonSucceeds = false;
  security_.script.logonError = 1326;
  SetUser(L"alice", L"wrong");
  server_->Disconnect();
  EXPECT_EQ(L"LogonUser Err: 1326", Diagnostic());
  server_->Disconnect();
  // A failed logon caches nothing, so each of the two brackets tries again.
  EXPECT_EQ(2, security_.CountOf("LogonUserW"));
  EXPECT_EQ(0, security_.CountOf("ImpersonateLoggedOnUser"));
  EXPECT_EQ(0, security_.CountOf("RevertToSelf"));
  // Setting Username closes a cached token, so this would show a close if the failed logon had
  // left a handle behind.
  SetUser(L"bob");
  EXPECT_EQ(0, security_.CountOf("CloseHandle")) << "what a failed logon left is no token";
}

TEST_F(SessionTest, FailedImpersonationKeepsTheTokenForTheNextCall) {
  security_.script.impersonationSucceeds = false;
  security_.script.impersonationError = 6;
  SetUser(L"alice", L"secret");
  server_->Disconnect();
  EXPECT_EQ(L"Impersonation Err: 6", Diagnostic());
  server_->Disconnect();
  // One logon against two impersonation attempts shows that the token survived the failure. No
  // revert follows, since the thread never changed its identity.
  EXPECT_EQ(1, security_.CountOf("LogonUserW"));
  EXPECT_EQ(2, security_.CountOf("ImpersonateLoggedOnUser"));
  EXPECT_EQ(0, security_.CountOf("RevertToSelf"));
  EXPECT_EQ(0, security_.CountOf("CloseHandle"));
}

TEST_F(SessionTest, TokenIsCachedUntilUsernameIsSetAgain) {
  SetUser(L"alice", L"secret");
  server_->Disconnect();
  server_->Disconnect();
  EXPECT_EQ(1, security_.CountOf("LogonUserW")) << "the second bracket uses the cached token";

  SetText(&IRRASServer::put_Password, L"other");
  server_->Disconnect();
  EXPECT_EQ(1, security_.CountOf("LogonUserW")) << "a new password waits for the next Username";
  EXPECT_EQ(0, security_.CountOf("CloseHandle"));

  SetText(&IRRASServer::put_Username, L"alice");
  EXPECT_EQ(1, security_.CountOf("CloseHandle")) << "setting Username, even to itself, closes the token";
  server_->Disconnect();
  // The last bracket logs three calls, logon, impersonation and revert, so its logon is third from
  // the end. It now carries the password set earlier.
  EXPECT_EQ("LogonUserW('alice','','other',3,0)", security_.calls[security_.calls.size() - 3]);

  server_.Reset();
  // One close came from setting Username and the second comes from the destructor, for the token
  // of the later logon.
  EXPECT_EQ(2, security_.CountOf("CloseHandle")) << "destruction closes the cached token";
}

TEST_F(SessionTest, EmptyUsernameEndsTheAlternateAccount) {
  SetUser(L"alice", L"secret");
  server_->Disconnect();
  SetText(&IRRASServer::put_Username, L"");
  // The setter itself closes the token, without waiting for the next bracket, so the close is
  // already the last call here.
  EXPECT_EQ("CloseHandle(" + std::to_string(0x7a11) + ")", security_.calls.back());
  security_.calls.clear();
  server_->Disconnect();
  EXPECT_TRUE(security_.calls.empty());
}

// Diagnostic: the last write of each call wins.
TEST_F(SessionTest, ConnectWritesItsOwnOutcomeAfterTheBracket) {
  security_.script.logonSucceeds = false;
  security_.script.logonError = 1326;
  SetUser(L"alice", L"wrong");
  Load(kThreePorts);
  server_->Connect();
  // The bracket had written its logon error first and Connect overwrote it, so a failed logon does
  // not stop Connect from going ahead. Just the start is compared, because the number after it is
  // the thread's last error.
  EXPECT_EQ(0u, Diagnostic().find(L"Connected OK: ")) << "came: " << Diagnostic();
  SetText(&IRRASServer::put_Server, L"NOSUCH");
  server_->Connect();
  EXPECT_EQ(L"Not connected: 1722", Diagnostic());
}

TEST_F(SessionTest, FailedEnumerationIsReportedAfterConnectAndKeepsThePortsSoFar) {
  // The fault ends the enumeration with error 5 once P1 and P2 have been read, so P3 is missing
  // from the list.
  Load("server local\n"
       "port P1 condition=3\n"
       "port P2 condition=3\n"
       "port P3 condition=3\n"
       "fault MprAdminPortEnum error=5 from=3 times=1\n");
  server_->Connect();
  // The enumeration error replaces the "Connected OK" text, yet the session stays open: a partial
  // list does not undo the connection.
  EXPECT_EQ(L"Can't enum ports: 5", Diagnostic());
  EXPECT_EQ(1, IsConnected());
  EXPECT_EQ(2, Count());
  EXPECT_EQ(L"P2", PortName(2));
}

}  // namespace
}  // namespace orvantis::testing
