// The fixture text: what it accepts, the line of what it refuses, the built-in
// default, and cheap generation of many ports.
#include "SimTest.h"

#include <set>

namespace simtest {
namespace {

// Feeds fixture texts to the simulator and checks what they turn into. Refused texts must give the
// number of the first bad line and leave the built-in ports in force; accepted ones are read back
// through the ordinary queries, so quoting, numbers, defaults and generated ports are seen as a
// client would see them.
class FixtureTest : public SimTest {};

TEST_F(FixtureTest, ReportsTheFirstBadLineAndFallsBackToTheDefault) {
  // Lines count from 1, and comments and blank lines count too.
  struct Case { const char* text; int line; };
  // Several cases sit just past a limit: 4294967296 is one more than 32 bits hold, and a port name
  // may have 16 characters. The 15-character prefix fits with the numbers 1 to 9 and only breaks
  // the limit at 10. A fault or delay that names an unknown port is reported at its own line, even
  // when more ports follow. Within one state, port A and port a are the same port, so the second
  // is refused.
  const Case cases[] = {
    {"port A\nbogus x\n", 2},
    {"# fine\n\nport A cond=1\n", 3},
    {"port A speed=abc", 1},
    {"port A speed=4294967296", 1},
    {"port A speed=-1", 1},
    {"port A device=\"unterminated", 1},
    {"port A device=\"x\"y", 1},
    {"port ABCDEFGHIJKLMNOPQ", 1},  // 17 characters
    {"port A\n  connection user=a ip=1234567890.123456", 2},
    {"port A\n  connection user=a\n  connection user=b", 3},
    {"connection user=a", 1},
    {"server\n", 1},
    {"ports P 0", 1},
    {"ports P23456789012345 10", 1},  // the prefix and "10" make 17 characters
    {"fault MprAdminPortGetInfo port=A", 1},
    {"fault MprAdminPortGetInfo error=0", 1},
    {"fault MprAdminServerDisconnect error=5", 1},
    {"fault MprAdminServerConnect error=5 port=A", 1},
    {"fault MprAdminPortReset error=5 level=1", 1},
    {"fault MprAdminPortEnum error=5 from=0", 1},
    {"fault MprAdminPortEnum error=5 times=0", 1},
    {"fault MprAdminPortSomething error=5", 1},
    {"port A\nfault MprAdminPortGetInfo error=5 port=B\nport C", 2},
    {"fault MprAdminPortGetInfo error=5 server=NOPE", 1},  // a fault needs a server it can reach
    {"delay MprAdminPortGetInfo", 1},
    {"delay MprAdminPortGetInfo ms=soon", 1},
    {"delay MprAdminBufferFree ms=5 server=A", 1},
    {"delay MprAdminServerConnect ms=5 port=A", 1},
    {"port A\ndelay MprAdminPortGetInfo ms=5 port=B", 2},
    {"port A\nstate x", 2},
    {"port A\nstate\nport B", 3},
    {"port A\nstate\nports B 2", 3},
    {"port A\nstate\nport A\nport a", 4},
    {"port A\nstate\nconnection user=x", 3},
    {"port A\nserver B\nstate\nport A", 4},
    {"port A\nstate\nport A bogus=1", 3},
    {"enumeration records=0", 1},
    {"enumeration records=x", 1},
    {"enumeration rows=2", 1},
    {"port A\nenumeration", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, SimLoadFixture(c.text)) << c.text;
  // All the loads above failed, so the ports seen here can only be the default's.
  EXPECT_EQ(6u, AllPorts(Connect()).size()) << "the built-in ports after a failed load";
}

TEST_F(FixtureTest, AcceptsCommentsQuotesHexAndLineEnds) {
  // The mixed text covers CRLF line ends, tabs, a # inside quotes that starts no comment, and a
  // return to the local server after another one.
  Load("# ports\r\n"
       "server \"Branch Office\"   # a name with a blank\r\n"
       "\tport \"COM#1\" device=\"Modem # 2\" speed=0xFA00 # trailing comment\r\n"
       "server local\r\n"
       "port L1 condition=0x7 device=\"say \"\"hi\"\"\" type=\"\"\r\n");
  // Server names match without regard to case; the query below uses the other spelling.
  std::vector<RAS_PORT_0> branch = AllPorts(Connect(L"branch office"));
  ASSERT_EQ(1u, branch.size());
  EXPECT_STREQ(L"COM#1", branch[0].wszPortName);
  EXPECT_STREQ(L"Modem # 2", branch[0].wszDeviceName);
  // A port with neither a condition nor a connection is listening.
  EXPECT_EQ(RAS_PORT_LISTENING, branch[0].dwPortCondition);
  RAS_PORT_1 level1{};
  ASSERT_EQ(0u, Query(MprAdminPortGetInfo, Connect(L"Branch Office"), 1, branch[0].hPort, level1));
  // 0xFA00 is 15 * 4096 + 10 * 256 = 64000.
  EXPECT_EQ(64000u, level1.dwLineSpeed);
  std::vector<RAS_PORT_0> local = AllPorts(Connect());
  ASSERT_EQ(1u, local.size());
  EXPECT_EQ(7, local[0].dwPortCondition);
  EXPECT_STREQ(L"say \"hi\"", local[0].wszDeviceName) << "\"\" in a quoted text is one quote";
  EXPECT_STREQ(L"", local[0].wszDeviceType);
}

TEST_F(FixtureTest, DefaultServesTheDemo) {
  std::vector<RAS_PORT_0> local = AllPorts(Connect());
  ASSERT_GE(local.size(), 6u);
  // Sets drop repeats, so one pass gives both the variety of values and, for the names, proof that
  // none occurs twice.
  std::set<int> conditions;
  std::set<std::wstring> types, names;
  int connected = 0;
  for (const RAS_PORT_0& port : local) {
    conditions.insert(port.dwPortCondition);
    types.insert(port.wszDeviceType);
    names.insert(port.wszPortName);
    if (port.hConnection) {
      ++connected;
      RAS_CONNECTION_0 connection{};
      ASSERT_EQ(0u, Query(MprAdminConnectionGetInfo, Connect(), 0, port.hConnection, connection));
      EXPECT_NE(0, connection.wszUserName[0]) << "a connection has a user";
    }
  }
  EXPECT_EQ(local.size(), names.size()) << "port names are distinct";
  // Disconnected, listening and authenticated ports must all occur.
  for (int condition : {1, 3, 5}) EXPECT_EQ(1u, conditions.count(condition)) << condition;
  for (const wchar_t* type : {L"vpn", L"modem", L"isdn"}) EXPECT_EQ(1u, types.count(type));
  EXPECT_GE(connected, 2);
  // At least two ports must be left without a connection.
  EXPECT_LE(connected, static_cast<int>(local.size()) - 2);
  EXPECT_EQ(2u, AllPorts(Connect(L"RAS02")).size());
}

TEST_F(FixtureTest, PortsLineMakesManyPortsEveryOtherConnected) {
  // The connection line below a ports line applies to every other generated port, starting with
  // the first.
  Load("ports VPN 10000 media=PPTP type=vpn speed=10000000\n"
       "  connection user=load domain=TEST ip=10.9.0.1\n"
       "port LAST\n");
  std::vector<RAS_PORT_0> ports = AllPorts(Connect());
  // The 10000 generated ports and LAST, which follows them as in the text.
  ASSERT_EQ(10001u, ports.size());
  EXPECT_STREQ(L"VPN1", ports[0].wszPortName);
  EXPECT_STREQ(L"VPN10000", ports[9999].wszPortName);
  EXPECT_STREQ(L"LAST", ports[10000].wszPortName);
  EXPECT_NE(nullptr, ports[0].hConnection);
  EXPECT_EQ(5, ports[0].dwPortCondition);
  EXPECT_EQ(nullptr, ports[1].hConnection);
  EXPECT_EQ(3, ports[1].dwPortCondition);
  // Names count from 1 and indexes from 0: index 9998 is VPN9999, connected like VPN1, and index
  // 9999 is VPN10000, idle like VPN2.
  EXPECT_NE(nullptr, ports[9998].hConnection);
  EXPECT_EQ(nullptr, ports[9999].hConnection);
  EXPECT_STREQ(L"PPTP", ports[9999].wszMediaName);
}

}  // namespace
}  // namespace simtest
