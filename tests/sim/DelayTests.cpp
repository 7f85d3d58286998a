// Delays from the fixture: which calls they hold back (by call, server, port,
// level, from the k-th call on, a number of times), that a held call keeps no
// other caller waiting, and a server that answers late or never.
#include "SimTest.h"

#include <functional>

namespace simtest {
namespace {

const char kServers[] = R"fixture(
port L1
  connection user=alice
server RAS02
port R1
  connection user=bob
port R2
)fixture";

// The log's delay lines alone.
std::string DelayLines(const std::string& log) {
  std::string lines;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    if (log.compare(at, 6, "delay ") == 0) lines += log.substr(at, end - at + 1);
    at = end + 1;
  }
  return lines;
}

class DelayTest : public SimTest {
protected:
  void SetUp() override {
    SimTest::SetUp();
    Load(kServers);
  }

  // Queries level 0 and 1 of every port of `server` once.
  void QueryAll(const wchar_t* server) {
    MPR_SERVER_HANDLE handle = Connect(server);
    for (const RAS_PORT_0& port : AllPorts(handle)) {
      RAS_PORT_0 record0;
      RAS_PORT_1 record1;
      EXPECT_EQ(0u, Query(MprAdminPortGetInfo, handle, 0, port.hPort, record0));
      EXPECT_EQ(0u, Query(MprAdminPortGetInfo, handle, 1, port.hPort, record1));
    }
  }
};

TEST_F(DelayTest, HoldsBackTheCallsItsConditionsName) {
  struct Case {
    const char* delay;
    const char* expected;  // the delay lines of the log
  };
  const Case cases[] = {
    {"delay MprAdminServerConnect ms=1",
     "delay MprAdminServerConnect ms=1\ndelay MprAdminServerConnect ms=1\n"},
    {"delay MprAdminServerConnect ms=1 server=ras02", "delay MprAdminServerConnect ms=1\n"},
    {"delay MprAdminPortGetInfo ms=2 server=local", "delay MprAdminPortGetInfo ms=2\n"
                                                     "delay MprAdminPortGetInfo ms=2\n"},
    {"delay MprAdminPortGetInfo ms=3 server=RAS02 port=R2 level=1",
     "delay MprAdminPortGetInfo ms=3\n"},
    {"delay MprAdminPortGetInfo ms=4 from=3 times=2",
     "delay MprAdminPortGetInfo ms=4\ndelay MprAdminPortGetInfo ms=4\n"},
    {"delay MprAdminPortEnum ms=5 server=RAS02 times=1", "delay MprAdminPortEnum ms=5\n"},
    {"delay MprAdminBufferFree ms=1 from=6 times=1", "delay MprAdminBufferFree ms=1\n"},
    {"delay MprAdminPortGetInfo ms=1 server=NOPE", ""},
  };
  for (const Case& c : cases) {
    Load((std::string(kServers) + c.delay).c_str());
    SimClearLog();
    QueryAll(nullptr);
    QueryAll(L"RAS02");
    EXPECT_EQ(c.expected, DelayLines(ReadLog())) << c.delay;
  }
}

TEST_F(DelayTest, FaultsOfOneServerOnly) {
  Load((std::string(kServers) + "fault MprAdminPortGetInfo error=5 server=RAS02 level=0").c_str());
  QueryAll(nullptr);
  MPR_SERVER_HANDLE branch = Connect(L"RAS02");
  RAS_PORT_0 record;
  EXPECT_EQ(5u, Query(MprAdminPortGetInfo, branch, 0, AllPorts(branch)[0].hPort, record));
}

// A call on another thread; its result once it has answered.
class CallThread {
public:
  explicit CallThread(std::function<DWORD()> call) : call_(std::move(call)) {
    thread_ = CreateThread(nullptr, 0, &CallThread::Run, this, 0, nullptr);
  }
  // The thread is left to run when it never answers; the test's process ends it.
  ~CallThread() { CloseHandle(thread_); }

  bool Answered(DWORD waitMs) const { return WaitForSingleObject(thread_, waitMs) == WAIT_OBJECT_0; }
  DWORD result() const { return result_; }

private:
  static DWORD WINAPI Run(void* self) {
    auto* call = static_cast<CallThread*>(self);
    call->result_ = call->call_();
    return 0;
  }

  std::function<DWORD()> call_;
  DWORD result_ = 0;
  HANDLE thread_;
};

DWORD ConnectTo(const wchar_t* name) {
  MPR_SERVER_HANDLE handle = nullptr;
  return MprAdminServerConnect(const_cast<LPWSTR>(name), &handle);
}

TEST_F(DelayTest, AnUnreachableServerAnswersLateOrNeverAndHoldsNobodyElse) {
  Load((std::string(kServers) +
        "delay MprAdminServerConnect server=GONE ms=never\n"
        "delay MprAdminServerConnect server=SLOW ms=300\n").c_str());
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  CallThread gone([] { return ConnectTo(L"gone"); });
  CallThread slow([] { return ConnectTo(L"slow"); });
  // Meanwhile the other servers answer.
  QueryAll(nullptr);
  QueryAll(L"RAS02");
  ASSERT_TRUE(slow.Answered(INFINITE));
  QueryPerformanceCounter(&end);
  EXPECT_EQ(1722u, slow.result()) << "a server missing from the fixture is unavailable";
  EXPECT_GE((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart, 300)
      << "the slow server's answer came before its delay was over";
  EXPECT_FALSE(gone.Answered(0)) << "a server delayed for ever answered";
  std::string log = ReadLog();
  EXPECT_NE(std::string::npos, log.find("MprAdminServerConnect server=gone -> 1722\n"
                                        "delay MprAdminServerConnect ms=never\n"))
      << log;
}

}  // namespace
}  // namespace simtest
