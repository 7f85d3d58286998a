// Function-table order of both dual interfaces. Every member is called through
// its slot number as the contract orders them, not through the generated
// header, and each call shows behaviour that only that member has.
#include "ClientTest.h"

namespace client {
namespace {

// Slots count up from 7, and a property that can be read and written takes two, getter first:
// Server has 10 and 11. Password has only a setter and so takes one, 21. Moving an entry shifts
// all those after it, and the calls below would then reach other members.
enum ServerSlot {
  kCount = kFirstMemberSlot,
  kNewEnum,
  kItem,
  kGetServer,
  kPutServer,
  kRefresh,
  kHangUpPort,
  kResetPort,
  kConnect,
  kDisconnect,
  kIsConnected,
  kHangUpUser,
  kGetUsername,
  kPutUsername,
  kPutPassword,
  kDiagnostic,
  kWhoami,
  kWhoamiProcess,
  kServerSlotsEnd
};
// The entries run from 7 to 24, which puts the end marker at 25, and 25 - 7 = 18. This catches an
// entry added or dropped, but not two that were swapped; the calls in the tests are there for
// that.
static_assert(kServerSlotsEnd - kFirstMemberSlot == 18, "IRRASServer has 18 members");

// Each entry here is a getter, so there is one slot per property, from 7 to 20. Text and number
// getters are mixed, and a slot must be read with the helper that fits its type.
enum PortSlot {
  kName = kFirstMemberSlot,
  kMediaName,
  kDeviceName,
  kDeviceType,
  kCondition,
  kConditionName,
  kConnectDuration,
  kPortUsername,
  kDomain,
  kRemoteMachine,
  kIP,
  kBytesIn,
  kBytesOut,
  kSpeed,
  kPortSlotsEnd
};
static_assert(kPortSlotsEnd - kFirstMemberSlot == 14, "IRASPort has 14 members");

// The local server has one port, BRANCH three; every field of B3 differs from
// every other, so each port getter shows which field it reads.
const char kFixture[] = R"fixture(
server local
port L1 media=PPTP device="WAN Miniport (PPTP)" type=vpn condition=3 speed=10000000
server BRANCH
port B1 media=PPTP device="WAN Miniport (PPTP)" type=vpn condition=3 speed=10000000
port B2 media=L2TP device="WAN Miniport (L2TP)" type=vpn condition=3 speed=10000000
port B3 media=rastapi device="ISDN Channel 7" type=isdn condition=5 speed=64000
  connection user=carol domain=BRANCHDOM remote=CAROL-PC duration=1824 ip=10.1.2.3 in=4821 out=12904
)fixture";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A server object connected to BRANCH, its ports refreshed.
ComPtr<IRRASServer> ConnectedToBranch() {
  // The server comes first because creating it loads Orvantis.dll, and with it the mprapi.dll that
  // Simulator looks up. The fixture in turn must be in place before Connect reads the ports.
  ComPtr<IRRASServer> server = NewServer();
  if (!server) return server;
  EXPECT_TRUE(Simulator().Load(kFixture)) << "the simulator refused the fixture";
  ScopedBstr name(SysAllocString(L"BRANCH"));
  EXPECT_EQ(S_OK, server->put_Server(name.Get()));
  EXPECT_EQ(S_OK, server->Connect());
  EXPECT_EQ(S_OK, server->Refresh());
  return server;
}

TEST(FunctionTable, ServerMembersSitInContractOrder) {
  ComPtr<IRRASServer> server = NewServer();
  ASSERT_TRUE(server);
  IUnknown* s = server.Get();
  // Built after the server for the same reason as in ConnectedToBranch: before that, mprapi.dll
  // may not be in the process.
  Simulator sim;
  ASSERT_TRUE(sim.Load(kFixture)) << "the simulator refused the fixture";

  // A new object: no ports, no session, empty texts.
  EXPECT_EQ(0, SlotNumber(s, kCount));
  EXPECT_EQ(0, SlotNumber(s, kIsConnected));
  EXPECT_EQ(L"", SlotText(s, kGetServer));
  EXPECT_EQ(L"", SlotText(s, kDiagnostic));
  EXPECT_EQ(E_INVALIDARG, CallSlot(s, kRefresh)) << "Refresh without a session";

  ScopedBstr branch(SysAllocString(L"BRANCH"));
  EXPECT_EQ(S_OK, CallSlot(s, kPutServer, branch.Get()));
  EXPECT_EQ(L"BRANCH", SlotText(s, kGetServer));

  EXPECT_EQ(S_OK, CallSlot(s, kConnect));
  EXPECT_EQ(1, SlotNumber(s, kIsConnected));
  // The fixture's local server has a single port, so 3 also shows that the name set through
  // kPutServer decided where Connect went.
  EXPECT_EQ(3, SlotNumber(s, kCount)) << "BRANCH has three ports";
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test; whatever follows the prefix is left open.
  EXPECT_EQ(0u, SlotText(s, kDiagnostic).rfind(L"Connected OK: ", 0)) << "Diagnostic after Connect";
  EXPECT_EQ(S_OK, CallSlot(s, kRefresh)) << "Refresh with a session";

  ScopedVariant third;
  EXPECT_EQ(S_OK, CallSlot(s, kItem, LongVariant(3), third.Receive()));
  ASSERT_EQ(VT_DISPATCH, third.Type()) << "Item(3)";
  EXPECT_EQ(L"B3", SlotText(V_DISPATCH(third.Get()), kName));

  ComPtr<IUnknown> unknown;
  EXPECT_EQ(S_OK, CallSlot(s, kNewEnum, unknown.Receive()));
  ComPtr<IEnumVARIANT> ports;
  ASSERT_EQ(S_OK, unknown.As(&ports)) << "_NewEnum hands out an IEnumVARIANT";
  // Skip(3) succeeds only with at least three elements, and S_FALSE from the next Skip(1) rules
  // out a fourth, so the two calls together fix the number at exactly three.
  EXPECT_EQ(S_OK, ports->Skip(3));
  EXPECT_EQ(S_FALSE, ports->Skip(1)) << "the enumerator holds the three ports";

  // The log is emptied before each call under test, so that a match can come only from that call
  // and not from an earlier one.
  sim.ClearLog();
  EXPECT_EQ(S_OK, CallSlot(s, kHangUpPort, LongVariant(2)));
  EXPECT_EQ(L"Type=3,Value=2", SlotText(s, kDiagnostic));
  EXPECT_TRUE(Contains(sim.Log(), "MprAdminPortDisconnect port=B2")) << sim.Log();

  sim.ClearLog();
  EXPECT_EQ(S_OK, CallSlot(s, kResetPort, LongVariant(1)));
  // Value=2 is still the index given to HangUpPort. ResetPort was called with 1, so a Diagnostic
  // of its own would have changed the text.
  EXPECT_EQ(L"Type=3,Value=2", SlotText(s, kDiagnostic)) << "ResetPort writes no Diagnostic";
  EXPECT_TRUE(Contains(sim.Log(), "MprAdminPortReset port=B1")) << sim.Log();

  LONG hungUp = -1;
  ScopedBstr carol(SysAllocString(L"CAROL"));
  EXPECT_EQ(S_OK, CallSlot(s, kHangUpUser, carol.Get(), &hungUp));
  // The fixture spells the user carol, so the match ignores letter case. The start value of -1
  // tells a count that was never written from a real one.
  EXPECT_EQ(1, hungUp) << "HangUpUser(CAROL) matches port B3";

  // Still empty after HangUpUser, so the name given to that call has not ended up in the Username
  // property.
  EXPECT_EQ(L"", SlotText(s, kGetUsername));
  ScopedBstr alice(SysAllocString(L"alice"));
  EXPECT_EQ(S_OK, CallSlot(s, kPutUsername, alice.Get()));
  EXPECT_EQ(L"alice", SlotText(s, kGetUsername));
  ScopedBstr password(SysAllocString(L"not-alice"));
  EXPECT_EQ(S_OK, CallSlot(s, kPutPassword, password.Get()));
  // The password differs from the user name on purpose: if this slot were really the Username
  // setter, not-alice would be read back here.
  EXPECT_EQ(L"alice", SlotText(s, kGetUsername)) << "setting Password leaves Username";
  EXPECT_EQ(L"Type=3,Value=2", SlotText(s, kDiagnostic)) << "setting Password writes no Diagnostic";

  sim.ClearLog();
  EXPECT_EQ(S_OK, CallSlot(s, kDisconnect));
  EXPECT_EQ(0, SlotNumber(s, kIsConnected));
  // Connect had raised the count to 3; after Disconnect the object reads as it did when new.
  EXPECT_EQ(0, SlotNumber(s, kCount));
  EXPECT_TRUE(Contains(sim.Log(), "MprAdminServerDisconnect")) << sim.Log();

  // The thread impersonates nobody between calls; the process has an account.
  EXPECT_EQ(L"Cannot get thread token: 1008", SlotText(s, kWhoami));
  std::wstring process = SlotText(s, kWhoamiProcess);
  EXPECT_NE(std::wstring::npos, process.find(L'\\')) << "WhoamiProcess names DOMAIN\\account";
  // The search gives 0 only when the text begins with Cannot, the way the failure text of Whoami
  // does, so any other result passes.
  EXPECT_NE(0u, process.rfind(L"Cannot", 0)) << "WhoamiProcess failed";
}

TEST(FunctionTable, PortMembersSitInContractOrder) {
  ComPtr<IRRASServer> server = ConnectedToBranch();
  ASSERT_TRUE(server);
  ScopedVariant item;
  ASSERT_EQ(S_OK, server->get_Item(LongVariant(3), item.Receive()));
  ASSERT_EQ(VT_DISPATCH, item.Type());
  // This pointer is borrowed: item holds the reference, so port is valid only as long as item is
  // neither reset nor destroyed.
  IUnknown* port = V_DISPATCH(item.Get());

  struct Expected {
    int slot;
    const wchar_t* text;  // null for a number property
    LONG number;
  };
  // The 14 rows cover each slot of PortSlot once, with values from the B3 lines of the fixture.
  // Condition 5 appears twice, as the number and as its text Authenticated. Because the values all
  // differ, a getter in the wrong slot shows up as a wrong value.
  const Expected expected[] = {
      {kName, L"B3", 0},          {kMediaName, L"rastapi", 0},      {kDeviceName, L"ISDN Channel 7", 0},
      {kDeviceType, L"isdn", 0},  {kCondition, nullptr, 5},         {kConditionName, L"Authenticated", 0},
      {kConnectDuration, nullptr, 1824}, {kPortUsername, L"carol", 0}, {kDomain, L"BRANCHDOM", 0},
      {kRemoteMachine, L"CAROL-PC", 0}, {kIP, L"10.1.2.3", 0},     {kBytesIn, nullptr, 4821},
      {kBytesOut, nullptr, 12904}, {kSpeed, nullptr, 64000},
  };
  for (const Expected& e : expected) {
    if (e.text)
      EXPECT_EQ(e.text, SlotText(port, e.slot)) << "IRASPort slot " << e.slot;
    else
      EXPECT_EQ(e.number, SlotNumber(port, e.slot)) << "IRASPort slot " << e.slot;
  }
}

// A port created directly, not handed out by a server, has nothing to report, yet its getters must
// succeed with empty texts and zeros. SlotNumber starts from -12345, so a 0 shows that the getter
// really wrote its result.
TEST(FunctionTable, StandalonePortReadsEmpty) {
  ComPtr<IRASPort> port = NewPort();
  ASSERT_TRUE(port);
  const int texts[] = {kName, kMediaName, kDeviceName, kDeviceType, kConditionName,
                       kPortUsername, kDomain, kRemoteMachine, kIP};
  const int numbers[] = {kCondition, kConnectDuration, kBytesIn, kBytesOut, kSpeed};
  for (int slot : texts) EXPECT_EQ(L"", SlotText(port.Get(), slot)) << "IRASPort slot " << slot;
  for (int slot : numbers) EXPECT_EQ(0, SlotNumber(port.Get(), slot)) << "IRASPort slot " << slot;
}

}  // namespace
}  // namespace client
