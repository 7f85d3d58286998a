// Port control: HangUpPort with its Diagnostic text, ResetPort, HangUpUser
// with its count.
#include <functional>

#include "PortsTest.h"

namespace orvantis::testing {
namespace {

// Connect lists these ports in this order, so number 1 is A. A and B spell one user in two cases:
// a match that ignores case counts 2, an exact one 1. D and E differ in condition, yet both have
// no connection and so read as "Not connected" after a refresh.
const char kUsers[] =
    "server local\n"
    "port A condition=5\n  connection user=alice\n"
    "port B condition=5\n  connection user=ALICE\n"
    "port C condition=5\n  connection user=bob\n"
    "port D condition=3\n"
    "port E condition=1\n";

using Strings = std::vector<std::string>;
using PortControlTest = PortsTest;

TEST_F(PortControlTest, HangUpPortReportsTypeAndNumberAndDisconnectsThatPort) {
  Connect();
  ASSERT_EQ(S_OK, server_->HangUpPort(Selector::Number(2).Get()));
  // The text gives the selector's VARTYPE in decimal, then the port number it resolved to: VT_I4
  // is 3, and number 2 is VPN1-1 in the list VPN1-0, VPN1-1, COM1.
  EXPECT_EQ(L"Type=3,Value=2", Diagnostic());
  EXPECT_EQ(Strings{"MprAdminPortDisconnect port=VPN1-1 -> 0"}, TakeSimCalls());

  // A name selector is VT_BSTR, type 8. The value is the number found for it, 3, not the text, and
  // the lookup ignores letter case.
  server_->HangUpPort(Selector::Name(L"com1").Get());
  EXPECT_EQ(L"Type=8,Value=3", Diagnostic());
  EXPECT_EQ(Strings{"MprAdminPortDisconnect port=COM1 -> 0"}, TakeSimCalls());

  // A script variable: the selector's own type, the number it refers to.
  VARIANT number, byRef;
  V_VT(&number) = VT_I2, V_I2(&number) = 1;
  V_VT(&byRef) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&byRef) = &number;
  server_->HangUpPort(byRef);
  // 16396 is VT_BYREF (16384) plus VT_VARIANT (12), so the type is that of the outer variant,
  // while the value 1 comes from the VT_I2 it points to.
  EXPECT_EQ(L"Type=16396,Value=1", Diagnostic());
  EXPECT_EQ(Strings{"MprAdminPortDisconnect port=VPN1-0 -> 0"}, TakeSimCalls());
}

// An integer comes back in the text as given, even outside the list, while an unknown name or an
// unsupported type shows as 0.
struct NoPortCase {
  const char* label;
  std::function<Selector()> make;
  const wchar_t* diagnostic;
};

// With an alternate account set: a selector that names no port runs no bracket.
TEST_F(PortControlTest, ASelectorThatNamesNoPortMakesNoCall) {
  Connect();
  // With this account set, a selector that names a port would run the bracket, so the empty
  // security log at the end has something to prove.
  SetUser(L"alice", L"secret");
  const NoPortCase cases[] = {
      {"0", [] { return Selector::Number(0); }, L"Type=3,Value=0"},
      {"Count + 1", [] { return Selector::Number(4); }, L"Type=3,Value=4"},
      {"-1", [] { return Selector::Number(-1); }, L"Type=3,Value=-1"},
      {"unknown name", [] { return Selector::Name(L"nope"); }, L"Type=8,Value=0"},
      {"BOOL", [] { Selector s; V_VT(&s.value) = VT_BOOL; V_BOOL(&s.value) = VARIANT_TRUE; return s; },
       L"Type=11,Value=0"},
      {"null reference", [] { Selector s; V_VT(&s.value) = VT_BYREF | VT_VARIANT; V_VARIANTREF(&s.value) = nullptr;
                              return s; },
       L"Type=16396,Value=0"},
  };
  for (const NoPortCase& c : cases) {
    Selector selector = c.make();
    EXPECT_EQ(S_OK, server_->HangUpPort(selector.Get())) << c.label;
    EXPECT_EQ(c.diagnostic, Diagnostic()) << c.label;
    EXPECT_EQ(S_OK, server_->ResetPort(selector.Get())) << c.label;
    EXPECT_EQ(c.diagnostic, Diagnostic()) << "ResetPort writes nothing: " << c.label;
  }
  EXPECT_TRUE(TakeSimCalls().empty());
  EXPECT_TRUE(security_.calls.empty());
}

TEST_F(PortControlTest, TheBracketsTextReplacesTheTypeText) {
  Connect();
  SetUser(L"alice", L"secret");
  // This selector first yields "Type=3,Value=1". The bracket writes later, and only the last text
  // remains.
  server_->HangUpPort(Selector::Number(1).Get());
  EXPECT_EQ(L"Impersonation OK", Diagnostic());
}

TEST_F(PortControlTest, ResetPortResetsTheSelectedPortAndWritesNothing) {
  Connect();
  // Number 9 is beyond the three ports, so this sets a known text without adding a platform call.
  // Had the reset written its own text, it would read type 8 and value 1.
  server_->HangUpPort(Selector::Number(9).Get());
  ASSERT_EQ(S_OK, server_->ResetPort(Selector::Name(L"VPN1-0").Get()));
  EXPECT_EQ(Strings{"MprAdminPortReset port=VPN1-0 -> 0"}, TakeSimCalls());
  EXPECT_EQ(L"Type=3,Value=9", Diagnostic());
  // Records change only on a refresh, so without it the port would not yet show that the call has
  // ended.
  server_->Refresh();
  EXPECT_EQ(L"Not connected", Read(Port(1).Get(), &IRASPort::get_Username)) << "the reset ended the call";
}

TEST_F(PortControlTest, HangUpUserMatchesTheRefreshedUserNamesWithoutRegardToCase) {
  Connect(kUsers);
  // The -1 tells a count written as 0 from one never written.
  LONG count = -1;
  // No refresh yet: no port carries a user name, not even an empty one.
  for (const wchar_t* name : {L"alice", L"", static_cast<const wchar_t*>(nullptr)}) {
    ScopedBstr wanted(name ? SysAllocString(name) : nullptr);
    ASSERT_EQ(S_OK, server_->HangUpUser(wanted.Get(), &count));
    EXPECT_EQ(0, count);
  }
  EXPECT_TRUE(TakeSimCalls().empty());

  server_->Refresh();
  // Refresh makes platform calls of its own; clearing them leaves only the disconnects to compare.
  SimClearLog();
  ScopedBstr alice(SysAllocString(L"Alice"));
  server_->HangUpUser(alice.Get(), &count);
  EXPECT_EQ(2, count);
  const Strings disconnects = {"MprAdminPortDisconnect port=A -> 0", "MprAdminPortDisconnect port=B -> 0"};
  EXPECT_EQ(disconnects, TakeSimCalls());
  server_->HangUpUser(alice.Get(), &count);
  EXPECT_EQ(2, count) << "the records keep their user until the next refresh";
  EXPECT_EQ(disconnects, TakeSimCalls());
}

TEST_F(PortControlTest, HangUpUserNotConnectedReachesEveryIdlePort) {
  Connect(kUsers);
  server_->Refresh();
  SimClearLog();
  ScopedBstr idle(SysAllocString(L"NOT CONNECTED"));
  LONG count = -1;
  // An idle port's user name is the text "Not connected" after a refresh, so asking for that name
  // in any letter case selects D and E like an ordinary user.
  server_->HangUpUser(idle.Get(), &count);
  EXPECT_EQ(2, count);
  const Strings idlePorts = {"MprAdminPortDisconnect port=D -> 0", "MprAdminPortDisconnect port=E -> 0"};
  EXPECT_EQ(idlePorts, TakeSimCalls());
  // Without a place for the count the disconnects are still asked for.
  ScopedBstr bob(SysAllocString(L"bob"));
  EXPECT_EQ(S_OK, server_->HangUpUser(bob.Get(), nullptr));
  EXPECT_EQ(Strings{"MprAdminPortDisconnect port=C -> 0"}, TakeSimCalls());
}

// A failed Connect keeps the ports of the last session listed, but the session
// is gone: the controls answer as usual and call nothing.
TEST_F(PortControlTest, WithoutASessionTheControlsMakeNoPlatformCall) {
  Connect(kUsers);
  // This refresh must precede the failed Connect: it fills in the user names that HangUpUser
  // matches below.
  server_->Refresh();
  SetText(&IRRASServer::put_Server, L"NOSUCH");
  server_->Connect();
  ASSERT_EQ(0, IsConnected());
  ASSERT_EQ(5, Count());
  SimClearLog();

  EXPECT_EQ(S_OK, server_->HangUpPort(Selector::Number(1).Get()));
  EXPECT_EQ(L"Type=3,Value=1", Diagnostic());
  EXPECT_EQ(S_OK, server_->ResetPort(Selector::Name(L"C").Get()));
  ScopedBstr alice(SysAllocString(L"alice"));
  LONG count = -1;
  EXPECT_EQ(S_OK, server_->HangUpUser(alice.Get(), &count));
  // The count is of matching ports, A and B, not of disconnects carried out.
  EXPECT_EQ(2, count) << "the ports whose last refreshed user matches";
  EXPECT_EQ(Strings{}, TakeSimCalls());
}

}  // namespace
}  // namespace orvantis::testing
