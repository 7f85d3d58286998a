// States in sequence: each pass over a server's ports, begun by the level-0
// query of its first port, reaches that server's next state.
#include "SimTest.h"

namespace simtest {
namespace {

// Each "state" line starts the next state of the server being described, which gives the local
// server three and RAS02 two. The second state writes p2 in lower case and still means P2.
const char kStates[] = R"fixture(
port P1 speed=100
port P2
  connection user=alice domain=CORP duration=60 in=10
state
port P1
  connection user=bob duration=5
port p2 condition=1
state
port P1 speed=200
server RAS02
port R1
state
port R1
  connection user=carol
)fixture";

struct Seen {
  DWORD condition;
  std::wstring user;  // empty: no connection
  DWORD speed;
};

class StateTest : public SimTest {
protected:
  void SetUp() override {
    SimTest::SetUp();
    Load(kStates);
    local_ = Connect();
    // Enumerating does not advance the state, so the first pass still sees state 1. The order
    // matters: ports_[0] has to be the port whose level-0 query begins a pass.
    ports_ = AllPorts(local_);
    ASSERT_EQ(2u, ports_.size());
  }

  // One pass over the local ports as a refresh makes it: both levels of
  // every port, then the connection of each port that has one.
  std::vector<Seen> Pass() {
    std::vector<Seen> seen;
    for (const RAS_PORT_0& port : ports_) {
      RAS_PORT_0 level0{};
      RAS_PORT_1 level1{};
      // Level 0 comes first because on the first port it moves the server on. With level 1 ahead
      // of it, pass 3 would read P1's old speed, 100, instead of 200.
      EXPECT_EQ(0u, Query(MprAdminPortGetInfo, local_, 0, port.hPort, level0));
      EXPECT_EQ(0u, Query(MprAdminPortGetInfo, local_, 1, port.hPort, level1));
      Seen s{static_cast<DWORD>(level0.dwPortCondition), L"", level1.dwLineSpeed};
      RAS_CONNECTION_0 connection{};
      // The connection handle must come from this pass. The copy in ports_ dates from state 1,
      // where P1 had no connection, and would miss bob in pass 2.
      if (level0.hConnection &&
          Query(MprAdminConnectionGetInfo, local_, 0, level0.hConnection, connection) == 0)
        s.user = connection.wszUserName;
      seen.push_back(s);
    }
    return seen;
  }

  static void Expect(const std::vector<Seen>& expected, const std::vector<Seen>& actual,
                     int pass) {
    // Stops before the loop when the sizes differ, as it indexes both vectors by the expected
    // size.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(expected[i].condition, actual[i].condition) << "pass " << pass << " port " << i;
      EXPECT_EQ(expected[i].user, actual[i].user) << "pass " << pass << " port " << i;
      EXPECT_EQ(expected[i].speed, actual[i].speed) << "pass " << pass << " port " << i;
    }
  }

  MPR_SERVER_HANDLE local_ = nullptr;
  std::vector<RAS_PORT_0> ports_;
};

TEST_F(StateTest, EachPassReachesTheNextStateAndTheLastOneStays) {
  // Where the fixture gives no condition, a port shows 5 with a connection and 3 without. In pass
  // 2 P1 keeps speed 100, since state 2 names none for it; P2 never gets a speed and stays at 0.
  const std::vector<std::vector<Seen>> passes = {
    {{3, L"", 100}, {5, L"alice", 0}},
    {{5, L"bob", 100}, {1, L"", 0}},   // P2 described without a connection
    {{3, L"", 200}, {1, L"", 0}},      // P1 anew without one; P2 not described: as before
    {{3, L"", 200}, {1, L"", 0}},
  };
  for (std::size_t i = 0; i < passes.size(); ++i) Expect(passes[i], Pass(), int(i + 1));
  std::string log = ReadLog();
  EXPECT_NE(std::string::npos, log.find("state 2 server=(local)\n")) << log;
  EXPECT_NE(std::string::npos, log.find("state 3 server=(local)\n")) << log;
  // The fourth pass finds no further state, so it must log no change.
  EXPECT_EQ(std::string::npos, log.find("state 4")) << log;
}

TEST_F(StateTest, OnlyTheFirstPortsLevel0QueryCountsAndEachServerHasItsOwn) {
  RAS_PORT_1 level1{};
  RAS_PORT_0 level0{};
  // Neither query begins a pass: one is level 1 on the first port, the other level 0 on the
  // second. Six of them must leave the local server in state 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0u, Query(MprAdminPortGetInfo, local_, 1, ports_[0].hPort, level1));
    EXPECT_EQ(0u, Query(MprAdminPortGetInfo, local_, 0, ports_[1].hPort, level0));
  }
  MPR_SERVER_HANDLE branch = Connect(L"RAS02");
  std::vector<RAS_PORT_0> remote = AllPorts(branch);
  ASSERT_EQ(1u, remote.size());
  // The first query begins RAS02's pass in state 1, the second moves it to state 2, where carol is
  // connected.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(0u, Query(MprAdminPortGetInfo, branch, 0, remote[0].hPort, level0));
  }
  EXPECT_NE(nullptr, level0.hConnection) << "RAS02's second pass reaches its second state";
  Expect({{3, L"", 100}, {5, L"alice", 0}}, Pass(), 1);
  std::string log = ReadLog();
  EXPECT_NE(std::string::npos, log.find("state 2 server=RAS02\n")) << log;
  // Call entries go on after the server name with their result, so only a state entry has the line
  // end right behind it.
  EXPECT_EQ(std::string::npos, log.find("server=(local)\n")) << "no state of the local server: " << log;
}

TEST_F(StateTest, AHangUpLastsUntilAStateDescribesThePortAgain) {
  // This pass stays in state 1, so the hang-up that follows ends alice's connection on P2.
  Pass();
  EXPECT_EQ(0u, MprAdminPortDisconnect(local_, ports_[1].hPort));
  // Bob on P1 shows that state 2 was still reached after the hang-up on the other port.
  Expect({{5, L"bob", 100}, {1, L"", 0}}, Pass(), 2);
  EXPECT_EQ(0u, MprAdminPortDisconnect(local_, ports_[0].hPort));
  RAS_PORT_0 level0{};
  EXPECT_EQ(0u, Query(MprAdminPortGetInfo, local_, 0, ports_[1].hPort, level0));
  EXPECT_EQ(nullptr, level0.hConnection) << "P2, hung up in state 1, is not described by state 2";
}

}  // namespace
}  // namespace simtest
