// The call log: one line per call with the arguments that matter and the result.
#include "SimTest.h"

namespace simtest {
namespace {

// Compares the simulator's log, text for text, with the calls that were made. One long test goes
// through successes, refusals and odd arguments and checks the whole log at the end; two shorter
// ones cover the log's own controls and the line written for a bad fixture. The calls and the
// expected lines correspond one to one, so a call added, removed or moved needs the same change in
// the text.
const char kFixture[] = R"fixture(
port VPN1-0
  connection user=alice
port COM1
server RAS02
)fixture";

class LogTest : public SimTest {
protected:
  void SetUp() override {
    SimTest::SetUp();
    Load(kFixture);
  }
};

TEST_F(LogTest, OneLinePerCall) {
  MPR_SERVER_HANDLE server = nullptr, remote = nullptr;
  MprAdminServerConnect(nullptr, &server);
  // Found despite its case, and logged as the caller wrote it.
  MprAdminServerConnect(const_cast<LPWSTR>(L"ras02"), &remote);
  MprAdminServerConnect(const_cast<LPWSTR>(L"RAS01"), &remote);
  MprAdminServerConnect(const_cast<LPWSTR>(L""), &remote);
  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0, resume = 0;
  // 380 bytes is no more than one record on either 32-bit or 64-bit Windows, so a single port
  // comes back and the expected text holds for both.
  MprAdminPortEnum(server, 0, INVALID_HANDLE_VALUE, &buffer, 380, &read, &total, &resume);
  // Copied by value, since the handles are needed long after the buffer is released.
  const RAS_PORT_0 vpn = *reinterpret_cast<RAS_PORT_0*>(buffer);
  MprAdminBufferFree(buffer);
  // Continues at resume handle 1 and takes all the rest, which is COM1 alone.
  MprAdminPortEnum(server, 0, INVALID_HANDLE_VALUE, &buffer, MAX_PREFERRED_LENGTH, &read, &total,
                   &resume);
  const RAS_PORT_0 com = *reinterpret_cast<RAS_PORT_0*>(buffer);
  MprAdminBufferFree(buffer);
  // Past the last port there are no records and so no buffer to release.
  MprAdminPortEnum(server, 0, INVALID_HANDLE_VALUE, &buffer, 380, &read, &total, &resume);
  // Without a resume handle the line says resume=null and leaves the new handle out of the result.
  MprAdminPortEnum(server, 0, vpn.hConnection, &buffer, 380, &read, &total, nullptr);
  MprAdminBufferFree(buffer);
  // A refused call logs its arguments and the error, but no counts.
  MprAdminPortEnum(server, 3, INVALID_HANDLE_VALUE, &buffer, 380, &read, &total, &resume);
  MprAdminPortGetInfo(server, 1, com.hPort, &buffer);
  MprAdminBufferFree(buffer);
  MprAdminConnectionGetInfo(server, 0, vpn.hConnection, &buffer);
  MprAdminBufferFree(buffer);
  // Releases the same buffer a second time on purpose, for the fault line.
  MprAdminBufferFree(buffer);
  MprAdminPortDisconnect(server, vpn.hPort);
  // The ended connection is refused with 6, yet the log can still name the port it belonged to.
  MprAdminConnectionGetInfo(server, 1, vpn.hConnection, &buffer);
  MprAdminPortReset(server, com.hPort);
  // Handles that cannot be resolved appear as (invalid).
  MprAdminPortGetInfo(nullptr, 0, nullptr, &buffer);
  MprAdminServerDisconnect(server);
  MprAdminServerDisconnect(nullptr);

  EXPECT_EQ(
      "MprAdminServerConnect server=(local) -> 0\n"
      "MprAdminServerConnect server=ras02 -> 0\n"
      "MprAdminServerConnect server=RAS01 -> 1722\n"
      "MprAdminServerConnect server=\"\" -> 1722\n"
      "MprAdminPortEnum level=0 pref=380 resume=0 -> 234 read=1 resume=1\n"
      "MprAdminBufferFree -> 0\n"
      "MprAdminPortEnum level=0 pref=4294967295 resume=1 -> 0 read=1 resume=2\n"
      "MprAdminBufferFree -> 0\n"
      "MprAdminPortEnum level=0 pref=380 resume=2 -> 0 read=0 resume=2\n"
      "MprAdminPortEnum level=0 port=VPN1-0 pref=380 resume=null -> 0 read=1\n"
      "MprAdminBufferFree -> 0\n"
      "MprAdminPortEnum level=3 pref=380 resume=2 -> 124\n"
      "MprAdminPortGetInfo level=1 port=COM1 -> 0\n"
      "MprAdminBufferFree -> 0\n"
      "MprAdminConnectionGetInfo level=0 port=VPN1-0 -> 0\n"
      "MprAdminBufferFree -> 0\n"
      "MprAdminBufferFree fault -> 87\n"
      "MprAdminPortDisconnect port=VPN1-0 -> 0\n"
      "MprAdminConnectionGetInfo level=1 port=VPN1-0 -> 6\n"
      "MprAdminPortReset port=COM1 -> 0\n"
      "MprAdminPortGetInfo level=0 port=(invalid) -> 6\n"
      "MprAdminServerDisconnect\n"
      "MprAdminServerDisconnect (invalid)\n",
      ReadLog());
}

TEST_F(LogTest, CanBeSwitchedOffClearedAndReadInPart) {
  MPR_SERVER_HANDLE server = nullptr;
  SimEnableLog(FALSE);
  MprAdminServerConnect(nullptr, &server);
  EXPECT_EQ("", ReadLog());
  SimEnableLog(TRUE);
  // Only this call may appear: the one made while the log was off is dropped, not held back.
  MprAdminServerConnect(nullptr, &server);
  const std::string line = "MprAdminServerConnect server=(local) -> 0\n";
  EXPECT_EQ(line, ReadLog());

  // Room for 10 characters and the terminating null; the return value is still the full length, so
  // a caller can tell that the text was cut.
  char part[11];
  EXPECT_EQ(line.size(), SimReadLog(part, sizeof part)) << "the length of the whole log";
  EXPECT_EQ(line.substr(0, 10), part);

  SimClearLog();
  EXPECT_EQ("", ReadLog());
}

TEST_F(LogTest, FixtureErrorsAreLoggedWithTheirLine) {
  // The line number is returned and also logged, with the offending text and the range allowed,
  // whose upper end is the largest DWORD.
  EXPECT_EQ(2, SimLoadFixture("port A\nport B speed=fast\n"));
  EXPECT_EQ("fixture error line=2: speed=fast is not a number from 0 to 4294967295\n", ReadLog());
}

}  // namespace
}  // namespace simtest
