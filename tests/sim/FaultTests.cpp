// Faults injected from the fixture: by call, port, level, from the k-th call
// on, a given number of times. A failed call hands nothing out.
#include "SimTest.h"

#include <map>

namespace simtest {
namespace {

// Plays short scripts of calls against fixtures with fault lines and checks the result of each
// call. Every case adds its faults to the same three ports; the test class first loads the ports
// alone to collect handles, then loads them with the faults, and runs the steps in order. The
// order matters, because faults count calls and hang-ups change state that later steps see. Each
// step also checks that a failed call leaves its outputs and the buffer count alone.
const char kPorts[] = R"fixture(
port VPN1-0
  connection user=alice
port COM1
port VPN2-0
  connection user=bob
)fixture";

// The digit in a name is the information level that the call asks for.
enum class Op { Connect, Enum, PortInfo0, PortInfo1, ConnectionInfo0, ConnectionInfo1, HangUp,
                Reset, Free };

struct Step {
  Op op;
  const wchar_t* port;  // the port acted on; for Enum the port the call starts at
  DWORD expected;
};

// The faults are fixture lines appended to the ports above. The name becomes part of the test's
// name, so it may hold only letters, digits and underscores and must be unique.
struct FaultCase {
  const char* name;
  const char* faults;
  std::vector<Step> steps;
};

// These must match the fixture's spelling exactly, as they are looked up in a map; the fault lines
// themselves may differ in case, as port=com1 does.
const wchar_t kVpn[] = L"VPN1-0";
const wchar_t kCom[] = L"COM1";
const wchar_t kVpn2[] = L"VPN2-0";

// The result 234 is ERROR_MORE_DATA, the normal answer while ports remain. With from=3 times=1 the
// first two enumerations give 234, the third fails with 5, and the fourth, at the last port, gives
// 0. Calls are counted across ports and levels: with from=2, a level 1 query of one port makes the
// next query, level 0 of another, fail. Where two faults match, the first is used until its times
// run out: 50, then 51.
const FaultCase kCases[] = {
  {"ByPortAndLevel", "fault MprAdminPortGetInfo error=1722 port=com1 level=0",
   {{Op::PortInfo0, kCom, 1722}, {Op::PortInfo1, kCom, 0}, {Op::PortInfo0, kVpn, 0},
    {Op::PortInfo0, kCom, 1722}}},
  {"FromTheKthCallOnce", "fault MprAdminPortEnum error=5 from=3 times=1",
   {{Op::Enum, kVpn, 234}, {Op::Enum, kCom, 234}, {Op::Enum, kVpn2, 5}, {Op::Enum, kVpn2, 0}}},
  {"FromTheKthCallOn", "fault MprAdminPortGetInfo error=21 from=2",
   {{Op::PortInfo1, kVpn, 0}, {Op::PortInfo0, kCom, 21}, {Op::PortInfo1, kVpn2, 21}}},
  {"EnumerationAtAPort", "fault MprAdminPortEnum error=13 port=COM1",
   {{Op::Enum, kVpn, 234}, {Op::Enum, kCom, 13}, {Op::Enum, kVpn2, 0}}},
  {"ConnectionOfAPort", "fault MprAdminConnectionGetInfo error=31 port=VPN2-0 level=1",
   {{Op::ConnectionInfo1, kVpn2, 31}, {Op::ConnectionInfo0, kVpn2, 0},
    {Op::ConnectionInfo1, kVpn, 0}}},
  {"ServerConnectTwice", "fault MprAdminServerConnect error=5 times=2",
   {{Op::Connect, nullptr, 5}, {Op::Connect, nullptr, 5}, {Op::Connect, nullptr, 0}}},
  {"HangUpKeepsTheCall", "fault MprAdminPortDisconnect error=5 port=VPN1-0",
   {{Op::HangUp, kVpn, 5}, {Op::ConnectionInfo0, kVpn, 0}, {Op::Reset, kVpn, 0},
    {Op::ConnectionInfo0, kVpn, 6}}},
  {"FirstMatchingFaultWins",
   "fault MprAdminPortReset error=50 times=1\nfault MprAdminPortReset error=51 port=COM1",
   {{Op::Reset, kCom, 50}, {Op::Reset, kCom, 51}, {Op::Reset, kVpn, 0}}},
  {"ReleaseKeepsTheBuffer", "fault MprAdminBufferFree error=5 times=1",
   {{Op::Free, kCom, 5}, {Op::Free, kCom, 0}}},
};

// Names the case in test listings.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultTest : public SimTest, public testing::WithParamInterface<FaultCase> {
protected:
  void SetUp() override {
    SimTest::SetUp();
    // The same ports without faults first, for the handles; reloading gives the
    // same handles and restarts the call counts.
    Load(kPorts);
    server_ = Connect();
    for (const RAS_PORT_0& port : AllPorts(server_)) {
      ports_[port.wszPortName] = port;
      // The map sorts by name, so the fixture's order is kept separately; an index into it serves
      // as a resume handle.
      order_.push_back(port.wszPortName);
    }
    Load((std::string(kPorts) + GetParam().faults).c_str());
  }

  // Makes one call and releases what it handed out, so that the caller can compare the buffer
  // count before and after.
  DWORD Run(const Step& step) {
    // A step without a port falls back to VPN1-0; only the connect steps do so, and they ignore
    // it.
    const RAS_PORT_0& port = step.port ? ports_.at(step.port) : ports_.at(kVpn);
    LPBYTE const untouched = reinterpret_cast<LPBYTE>(1);
    LPBYTE buffer = untouched;
    DWORD result = 0;
    switch (step.op) {
      case Op::Connect: {
        MPR_SERVER_HANDLE handle = nullptr;
        result = MprAdminServerConnect(nullptr, &handle);
        // A new connection to the local server yields the same handle as in the set-up; a failed
        // one leaves the null in place.
        EXPECT_EQ(result == 0 ? server_ : nullptr, handle);
        return result;
      }
      case Op::Enum: {
        // The search turns the port name into a resume handle: COM1 is second in the fixture, so
        // it gives 1. An unknown name ends in an exception from at().
        DWORD read = 77, total = 77, resume = 0;
        while (order_.at(resume) != step.port) ++resume;
        DWORD start = resume;
        result = MprAdminPortEnum(server_, 0, INVALID_HANDLE_VALUE, &buffer, sizeof(RAS_PORT_0),
                                  &read, &total, &resume);
        if (result != 0 && result != ERROR_MORE_DATA) {
          EXPECT_EQ(77u, read);
          EXPECT_EQ(start, resume);
        }
        break;
      }
      case Op::PortInfo0:
      case Op::PortInfo1:
        // The comparison converts to 0 or 1, which is the level.
        result = MprAdminPortGetInfo(server_, step.op == Op::PortInfo1, port.hPort, &buffer);
        break;
      case Op::ConnectionInfo0:
      case Op::ConnectionInfo1:
        result = MprAdminConnectionGetInfo(server_, step.op == Op::ConnectionInfo1,
                                           port.hConnection, &buffer);
        break;
      case Op::HangUp: return MprAdminPortDisconnect(server_, port.hPort);
      case Op::Reset: return MprAdminPortReset(server_, port.hPort);
      case Op::Free: {
        LONG before = SimOutstandingBuffers();
        EXPECT_EQ(0u, MprAdminPortGetInfo(server_, 0, port.hPort, &buffer));
        result = MprAdminBufferFree(buffer);
        // A successful release leaves the count where it was; a failed one leaves the new buffer
        // outstanding, hence one more.
        EXPECT_EQ(before + (result == 0 ? 0 : 1), SimOutstandingBuffers());
        return result;
      }
    }
    if (result == 0 || result == ERROR_MORE_DATA) {
      // A success with no records gives a null buffer, and releasing null would count as a fault.
      if (buffer != untouched && buffer) MprAdminBufferFree(buffer);
    } else {
      EXPECT_EQ(untouched, buffer) << "a failed call writes no buffer";
    }
    return result;
  }

  MPR_SERVER_HANDLE server_ = nullptr;
  // Copies from before any step ran, so a connection's handle can still be tried after its end,
  // where 6 is expected.
  std::map<std::wstring, RAS_PORT_0> ports_;
  std::vector<std::wstring> order_;  // enumeration order
};

TEST_P(FaultTest, FailsExactlyTheCallsItNames) {
  int number = 0;
  for (const Step& step : GetParam().steps) {
    ++number;
    LONG outstanding = SimOutstandingBuffers();
    EXPECT_EQ(step.expected, Run(step)) << "step " << number;
    // Free steps are exempt, as a failed release rightly leaves a buffer behind; Run checks their
    // count itself.
    if (step.op != Op::Free) EXPECT_EQ(outstanding, SimOutstandingBuffers()) << "step " << number;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace simtest
