// The connection texts a refresh stores: packed into one block per port that
// later refreshes reuse while the texts fit, a block of its own for texts that
// outgrow it, wide characters kept exactly, the last values kept by a port a
// client holds, and memory running out.
#include <string>

#include "PortsTest.h"

namespace orvantis::testing {
namespace {

// One connected port; the fixture text is UTF-8.
std::string OnePort(const std::string& connection) {
  return "server local\nport VPN1 condition=5\n" + (connection.empty() ? "" : "  connection " + connection + "\n");
}

// Allocations from the module heap that `action` makes; counted through the
// failure switch, armed far beyond them.
template <class Action>
LONG AllocationsOf(Action action) {
  constexpr LONG kFar = 1000000;
  heap::FailAllocation(kFar);
  action();
  LONG made = kFar - heap::AllocationsUntilFailure();
  heap::FailAllocation(0);
  return made;
}

std::wstring Texts(IRASPort* port) {
  return L"user=" + Read(port, &IRASPort::get_Username) + L" domain=" + Read(port, &IRASPort::get_Domain) +
         L" remote=" + Read(port, &IRASPort::get_RemoteMachine) + L" ip=" + Read(port, &IRASPort::get_IP);
}

const std::string kLongUser(256, 'x');

struct RefreshStep {
  const char* label;
  std::string connection;  // empty: the port has none
  std::wstring texts;
  LONG allocations;
};

using ConnectionTextTest = PortsTest;

TEST_F(ConnectionTextTest, RefreshesReuseThePortsBlockWhileTheTextsFit) {
  const RefreshStep steps[] = {
      {"first refresh: a slab for the block", "user=alice domain=CORP remote=LAPTOP7 ip=10.0.0.1",
       L"user=alice domain=CORP remote=LAPTOP7 ip=10.0.0.1", 1},
      {"the same texts", "user=alice domain=CORP remote=LAPTOP7 ip=10.0.0.1",
       L"user=alice domain=CORP remote=LAPTOP7 ip=10.0.0.1", 0},
      {"shorter, some empty", "user=v ip=1", L"user=v domain= remote= ip=1", 0},
      {"idle", "", L"user=Not connected domain= remote= ip=", 0},
      {"a long user outgrows the block", "user=" + kLongUser + " domain=CORP ip=10.0.0.2",
       L"user=" + std::wstring(kLongUser.begin(), kLongUser.end()) + L" domain=CORP remote= ip=10.0.0.2", 1},
      {"a little longer: the block of its own has room to spare",
       "user=" + kLongUser + " domain=LONGDOMAIN remote=REMOTE ip=10.0.0.22",
       L"user=" + std::wstring(kLongUser.begin(), kLongUser.end()) + L" domain=LONGDOMAIN remote=REMOTE ip=10.0.0.22",
       0},
      {"shrinking again", "user=u domain=D remote=R ip=10.0.0.1", L"user=u domain=D remote=R ip=10.0.0.1", 0},
      {"characters above 255 take two bytes each", "user=\xC5\x81ukasz domain=KRAK\xC3\x93W remote=R",
       L"user=\x0141ukasz domain=KRAK\x00D3W remote=R ip=", 0},
      {"narrow again, up to 255", "user=\xC3\xBF domain=D", L"user=\x00FF domain=D remote= ip=", 0},
  };
  Connect(OnePort(steps[0].connection).c_str());
  ComPtr<IRASPort> port = Port(1);
  for (const RefreshStep& step : steps) {
    Load(OnePort(step.connection).c_str());  // the same port and handles, new texts
    HRESULT refreshed = E_FAIL;
    LONG allocations = AllocationsOf([&] { refreshed = server_->Refresh(); });
    EXPECT_EQ(S_OK, refreshed) << step.label;
    EXPECT_EQ(step.allocations, allocations) << step.label << ": heap allocations of the refresh";
    EXPECT_EQ(step.texts, Texts(port.Get())) << step.label;
  }
}

TEST_F(ConnectionTextTest, AFailedUserQueryKeepsTheEarlierTextsBesideTheNewAddress) {
  Connect(OnePort("user=\xC5\x81ukasz domain=CORP remote=LAPTOP7 ip=10.0.0.5").c_str());
  server_->Refresh();
  Load((OnePort("user=bob domain=HOME remote=PC ip=10.0.0.6") +
        "fault MprAdminConnectionGetInfo error=5 level=0\n").c_str());
  EXPECT_EQ(S_OK, server_->Refresh());
  EXPECT_EQ(L"user=\x0141ukasz domain=CORP remote=LAPTOP7 ip=10.0.0.6", Texts(Port(1).Get()));
}

TEST_F(ConnectionTextTest, APortHeldAfterDisconnectKeepsItsLastTexts) {
  // Enough ports that their blocks share slabs with ports that go.
  std::string fixture = "server local\n";
  for (int n = 1; n <= 60; ++n)
    fixture += "port VPN" + std::to_string(n) + " condition=5\n  connection user=user" + std::to_string(n) +
               " domain=CORP remote=HOST ip=10.0.0." + std::to_string(n) + "\n";
  Connect(fixture.c_str());
  server_->Refresh();
  ComPtr<IRASPort> first = Port(1), last = Port(60);
  server_->Disconnect();
  Connect(OnePort("user=other ip=10.9.9.9").c_str());
  server_->Refresh();
  EXPECT_EQ(L"user=user1 domain=CORP remote=HOST ip=10.0.0.1", Texts(first.Get()));
  EXPECT_EQ(L"user=user60 domain=CORP remote=HOST ip=10.0.0.60", Texts(last.Get()));
  EXPECT_EQ(L"user=other domain= remote= ip=10.9.9.9", Texts(Port(1).Get()));
}

struct ExhaustionCase {
  const char* label;
  std::string before;  // the connection of an earlier refresh; empty: none
};

// With no memory for a block, the four texts are null: they read empty, the
// refresh succeeds, and no user name matches; the next refresh restores them.
TEST_F(ConnectionTextTest, NoMemoryForTheBlockLeavesTheTextsNull) {
  const ExhaustionCase cases[] = {
      {"the first block, in a slab", ""},
      {"a block of its own for texts that outgrew theirs", "user=u"},
  };
  const std::string connection = "user=" + kLongUser + " domain=CORP ip=10.0.0.2";
  for (const ExhaustionCase& c : cases) {
    server_->Disconnect();
    Connect(OnePort(c.before.empty() ? connection : c.before).c_str());
    if (!c.before.empty()) server_->Refresh();
    Load(OnePort(connection).c_str());
    heap::FailAllocation(1);
    EXPECT_EQ(S_OK, server_->Refresh()) << c.label;
    EXPECT_EQ(0, heap::AllocationsUntilFailure()) << c.label << ": the refresh needed a block";
    heap::FailAllocation(0);
    EXPECT_EQ(L"user= domain= remote= ip=", Texts(Port(1).Get())) << c.label;
    LONG hungUp = -1;
    ScopedBstr nobody(SysAllocString(L""));
    EXPECT_EQ(S_OK, server_->HangUpUser(nobody.Get(), &hungUp));
    EXPECT_EQ(0, hungUp) << c.label << ": a null user name matches no name";
    server_->Refresh();
    EXPECT_EQ(L"user=" + std::wstring(kLongUser.begin(), kLongUser.end()) + L" domain=CORP remote= ip=10.0.0.2",
              Texts(Port(1).Get()))
        << c.label;
  }
}

TEST_F(ConnectionTextTest, WideIdentityTextsReadBackAndFindTheirPort) {
  Connect("server local\nport \xC5\x81\xC3\x93" "D\xC5\xB9-1 media=PPTP device=\"WAN \xCE\xA9\"\n");
  ComPtr<IRASPort> port = Port(1);
  EXPECT_EQ(L"\x0141\x00D3" L"D\x0179-1", Read(port.Get(), &IRASPort::get_Name));
  EXPECT_EQ(L"WAN \x03A9", Read(port.Get(), &IRASPort::get_DeviceName));
  ScopedVariant found;
  server_->get_Item(Selector::Name(L"\x0142\x00F3" L"d\x017A-1").Get(), found.Receive());
  EXPECT_EQ(VT_DISPATCH, found.Type()) << "the name in other letter case";
}

}  // namespace
}  // namespace orvantis::testing
