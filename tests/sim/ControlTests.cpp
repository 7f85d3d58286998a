// Hang-up and reset end a port's connection; the next query shows it idle.
#include "SimTest.h"

namespace simtest {
namespace {

// Runs the same two tests against MprAdminPortDisconnect and MprAdminPortReset, which must have
// the same effect on a port. The fixture gives one port with a connection and one without; each
// test acts on one of them through the parameter and then queries the state again.
const char kFixture[] = R"fixture(
port VPN1-0 condition=5
  connection user=alice ip=10.0.0.5
port COM1 condition=1
)fixture";

// Both functions share this signature, so one pointer type serves; the name labels the test.
struct PortCall {
  const char* name;
  DWORD(WINAPI* call)(RAS_SERVER_HANDLE, HANDLE);
  DWORD operator()(RAS_SERVER_HANDLE server, HANDLE port) const { return call(server, port); }
};
// GoogleTest finds this by argument type and prints the name instead of raw bytes.
void PrintTo(const PortCall& c, std::ostream* out) { *out << c.name; }

class ControlTest : public SimTest, public testing::WithParamInterface<PortCall> {};

TEST_P(ControlTest, EndsTheConnectionAndTheNextQueryShowsThePortIdle) {
  Load(kFixture);
  MPR_SERVER_HANDLE server = Connect();
  // A copy from before the call, as the connection handle is needed after the connection has
  // ended.
  RAS_PORT_0 before = Port(L"VPN1-0");
  ASSERT_NE(nullptr, before.hConnection);

  EXPECT_EQ(0u, GetParam()(server, before.hPort));

  RAS_PORT_0 after{};
  // The port handle outlives the connection: the same handle still answers, while the connection's
  // own yields 6, ERROR_INVALID_HANDLE.
  ASSERT_EQ(0u, Query(MprAdminPortGetInfo, server, 0, before.hPort, after));
  EXPECT_EQ(nullptr, after.hConnection);
  EXPECT_EQ(RAS_PORT_LISTENING, after.dwPortCondition);
  EXPECT_EQ(0u, after.dwConnectDuration);
  RAS_CONNECTION_0 gone{};
  EXPECT_EQ(6u, Query(MprAdminConnectionGetInfo, server, 0, before.hConnection, gone))
      << "the ended connection's handle is no longer known";
  EXPECT_EQ(0u, GetParam()(server, before.hPort)) << "again, on the idle port";
}

TEST_P(ControlTest, LeavesAPortWithoutConnectionAsItWas) {
  Load(kFixture);
  MPR_SERVER_HANDLE server = Connect();
  HANDLE port = Port(L"COM1").hPort;
  EXPECT_EQ(0u, GetParam()(server, port));
  // Condition 1 from the fixture stays; an idle port is not moved to listening.
  EXPECT_EQ(RAS_PORT_DISCONNECTED, Port(L"COM1").dwPortCondition);
  EXPECT_NE(nullptr, Port(L"VPN1-0").hConnection) << "the other port keeps its call";
}

INSTANTIATE_TEST_SUITE_P(HangUpAndReset, ControlTest,
                         testing::Values(PortCall{"Disconnect", &MprAdminPortDisconnect},
                                         PortCall{"Reset", &MprAdminPortReset}),
                         [](const testing::TestParamInfo<PortCall>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace simtest
