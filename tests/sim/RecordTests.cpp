// The records of both Get calls at both levels, and the handle conventions.
#include "SimTest.h"

#include <set>

namespace simtest {
namespace {

// Ports above the server line belong to the local server, the ones below it to RAS01, so the two
// COM1 entries are different ports. The large numbers need all 32 bits: 4294967295 is 0xFFFFFFFF
// and 2147483648 is 0x80000000, so a signed or narrowed copy on the way would change them.
const char kFixture[] = R"fixture(
port VPN1-0 media=PPTP device="WAN Miniport (PPTP)" type=vpn condition=9 speed=0x80000000 calls=4294967295
  connection user=alice domain=CORP remote=LAPTOP7 duration=2147483648 ip=10.0.0.5 in=4294967295 out=0x80000001
port COM1 media=rastapi device="Standard Modem" type=modem speed=56000 calls=2
server RAS01
port COM1 media=rastapi device="Other Modem" type=modem
)fixture";

class RecordTest : public SimTest {
protected:
  void SetUp() override {
    SimTest::SetUp();
    Load(kFixture);
    server_ = Connect();
  }
  // The local server's handle. Port() connects by itself on each call, so mixing its records with
  // this handle relies on a repeated connect giving the same value.
  MPR_SERVER_HANDLE server_ = nullptr;
};

TEST_F(RecordTest, PortRecordsCarryTheFixtureValuesBitForBit) {
  RAS_PORT_0 vpn = Port(L"VPN1-0");
  EXPECT_STREQ(L"PPTP", vpn.wszMediaName);
  EXPECT_STREQ(L"WAN Miniport (PPTP)", vpn.wszDeviceName);
  EXPECT_STREQ(L"vpn", vpn.wszDeviceType);

  // The enumerated record supplies the handle, and the Get calls must then lead back to the same
  // port.
  RAS_PORT_0 level0{};
  ASSERT_EQ(0u, Query(MprAdminPortGetInfo, server_, 0, vpn.hPort, level0));
  EXPECT_EQ(vpn.hPort, level0.hPort);
  EXPECT_NE(nullptr, level0.hConnection);
  EXPECT_EQ(9, level0.dwPortCondition);
  EXPECT_EQ(4294967295u, level0.dwTotalNumberOfCalls);
  // The duration stands on the fixture's connection line, yet the port record reports it as well.
  EXPECT_EQ(2147483648u, level0.dwConnectDuration);
  EXPECT_STREQ(L"VPN1-0", level0.wszPortName);

  RAS_PORT_1 level1{};
  ASSERT_EQ(0u, Query(MprAdminPortGetInfo, server_, 1, vpn.hPort, level1));
  EXPECT_EQ(vpn.hPort, level1.hPort);
  EXPECT_EQ(level0.hConnection, level1.hConnection);
  EXPECT_EQ(0x80000000u, level1.dwLineSpeed);

  RAS_PORT_0 idle = Port(L"COM1");
  EXPECT_EQ(nullptr, idle.hConnection);
  // COM1 has no condition in the fixture, so this is the value given to a port without a
  // connection.
  EXPECT_EQ(RAS_PORT_LISTENING, idle.dwPortCondition) << "an idle port waits for calls";
  EXPECT_EQ(0u, idle.dwConnectDuration);
  EXPECT_EQ(2u, idle.dwTotalNumberOfCalls);
  ASSERT_EQ(0u, Query(MprAdminPortGetInfo, server_, 1, idle.hPort, level1));
  EXPECT_EQ(56000u, level1.dwLineSpeed);
  // Port() and Query() release each buffer they receive, so a count other than zero means one was
  // not given back.
  EXPECT_EQ(0, SimOutstandingBuffers());
}

TEST_F(RecordTest, ConnectionRecordsCarryUserAddressAndCounters) {
  HANDLE connection = Port(L"VPN1-0").hConnection;
  RAS_CONNECTION_0 level0{};
  ASSERT_EQ(0u, Query(MprAdminConnectionGetInfo, server_, 0, connection, level0));
  EXPECT_EQ(connection, level0.hConnection);
  EXPECT_STREQ(L"alice", level0.wszUserName);
  EXPECT_STREQ(L"CORP", level0.wszLogonDomain);
  EXPECT_STREQ(L"LAPTOP7", level0.wszRemoteComputer);
  EXPECT_EQ(2147483648u, level0.dwConnectDuration);

  RAS_CONNECTION_1 level1{};
  ASSERT_EQ(0u, Query(MprAdminConnectionGetInfo, server_, 1, connection, level1));
  EXPECT_EQ(connection, level1.hConnection);
  EXPECT_STREQ(L"10.0.0.5", level1.PppInfo.ip.wszAddress);
  // The two counters differ, 0xFFFFFFFF in and 0x80000001 out, so swapped fields would fail here.
  EXPECT_EQ(4294967295u, level1.dwBytesRcved) << "bytes in";
  EXPECT_EQ(0x80000001u, level1.dwBytesXmited) << "bytes out";
  EXPECT_EQ(0, SimOutstandingBuffers());
}

TEST_F(RecordTest, OtherLevelsAreRefused) {
  // A marker that is neither null nor a real buffer, and is never dereferenced: it shows that a
  // refused call does not write the out pointer, not even to null it.
  LPBYTE buffer = reinterpret_cast<LPBYTE>(1);
  // The handles are valid, so the level alone can cause the result, 124 (ERROR_INVALID_LEVEL).
  EXPECT_EQ(124u, MprAdminPortGetInfo(server_, 2, Port(L"COM1").hPort, &buffer));
  EXPECT_EQ(124u, MprAdminConnectionGetInfo(server_, 2, Port(L"VPN1-0").hConnection, &buffer));
  EXPECT_EQ(reinterpret_cast<LPBYTE>(1), buffer);
}

TEST_F(RecordTest, HandlesAreDistinctAndNeverSmall) {
  MPR_SERVER_HANDLE remote = Connect(L"ras01");  // names without regard to case
  RAS_PORT_0 vpn = Port(L"VPN1-0"), com = Port(L"COM1");
  std::vector<RAS_PORT_0> remotePorts = AllPorts(remote);
  ASSERT_EQ(1u, remotePorts.size());
  // A set drops duplicates, so six entries remain only if no two handles are equal. Had both COM1
  // ports shared one, the size would be 5.
  std::set<HANDLE> handles = {server_, remote, vpn.hPort, vpn.hConnection, com.hPort,
                              remotePorts[0].hPort};
  EXPECT_EQ(6u, handles.size()) << "one handle per object";
  for (HANDLE handle : handles) {
    EXPECT_GT(reinterpret_cast<UINT_PTR>(handle), 0xFFFFu) << handle;
    EXPECT_NE(INVALID_HANDLE_VALUE, handle);
    // The cast to ULONG64 keeps the shift by 32 valid in a 32-bit build, where the statement is
    // compiled though not run.
    if (sizeof(HANDLE) == 8)  // so that a handle kept in 32 bits is lost
      EXPECT_NE(0u, static_cast<ULONG64>(reinterpret_cast<UINT_PTR>(handle)) >> 32) << handle;
  }
  if (sizeof(HANDLE) == 8) {
    LPBYTE buffer = nullptr;
    // The round trip through ULONG keeps the low half and fills the upper half with zeros. The
    // real handle has a nonzero upper half, so the result differs from it and gives 6
    // (ERROR_INVALID_HANDLE).
    EXPECT_EQ(6u, MprAdminPortGetInfo(server_, 0, ULongToHandle(HandleToULong(vpn.hPort)), &buffer))
        << "a port handle cut to 32 bits names no port";
  }
  EXPECT_EQ(server_, Connect()) << "the same server, the same handle";
}

TEST_F(RecordTest, UnknownHandlesFailWithInvalidHandle) {
  RAS_PORT_0 vpn = Port(L"VPN1-0");
  // A live handle, but of RAS01: used with the local server it must fail like an invented one.
  HANDLE remotePort = AllPorts(Connect(L"RAS01"))[0].hPort;
  LPBYTE buffer = nullptr;
  struct Case { const char* what; DWORD result; };
  // The calls run here, in the listed order, while the array is built; the loop below only
  // compares results. Both handles must therefore be fetched before this point.
  const Case cases[] = {
    {"GetInfo, null server", MprAdminPortGetInfo(nullptr, 0, vpn.hPort, &buffer)},
    {"GetInfo, port handle as server", MprAdminPortGetInfo(vpn.hPort, 0, vpn.hPort, &buffer)},
    {"GetInfo, another server's port", MprAdminPortGetInfo(server_, 0, remotePort, &buffer)},
    {"GetInfo, connection as port", MprAdminPortGetInfo(server_, 0, vpn.hConnection, &buffer)},
    {"GetInfo, null port", MprAdminPortGetInfo(server_, 1, nullptr, &buffer)},
    {"ConnectionGetInfo, null server",
     MprAdminConnectionGetInfo(nullptr, 0, vpn.hConnection, &buffer)},
    {"ConnectionGetInfo, port as connection",
     MprAdminConnectionGetInfo(server_, 0, vpn.hPort, &buffer)},
    {"ConnectionGetInfo, null connection", MprAdminConnectionGetInfo(server_, 1, nullptr, &buffer)},
    {"PortDisconnect, null server", MprAdminPortDisconnect(nullptr, vpn.hPort)},
    {"PortReset, null server", MprAdminPortReset(nullptr, vpn.hPort)},
    {"PortReset, another server's port", MprAdminPortReset(server_, remotePort)},
  };
  for (const Case& c : cases) EXPECT_EQ(6u, c.result) << c.what;
  // The Get calls above share this pointer, so one check covers them all: a failed call that had
  // handed out a buffer would show here or in the count below.
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(0, SimOutstandingBuffers());
}

TEST_F(RecordTest, UnknownServerNamesAreUnavailable) {
  // Near misses must not resolve: the last name differs from RAS01 only by its trailing space,
  // whereas a difference in case alone would be accepted.
  const wchar_t* names[] = {L"RAS99", L"", L"local", L"RAS01 "};
  for (const wchar_t* name : names) {
    MPR_SERVER_HANDLE handle = reinterpret_cast<MPR_SERVER_HANDLE>(0x1234);
    // 1722 is RPC_S_SERVER_UNAVAILABLE, what an unreachable server gives.
    EXPECT_EQ(1722u, MprAdminServerConnect(const_cast<LPWSTR>(name), &handle))
        << testing::PrintToString(std::wstring(name));
    EXPECT_EQ(reinterpret_cast<MPR_SERVER_HANDLE>(0x1234), handle) << "left untouched";
  }
}

}  // namespace
}  // namespace simtest
