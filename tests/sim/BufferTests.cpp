// Buffer accounting: every buffer comes from one allocator and must come back
// exactly once; and the state stays whole under several threads.
#include "SimTest.h"

#include <thread>

namespace simtest {
namespace {

// Holds the simulator's count of outstanding buffers and its count of refused releases to exact
// numbers. Single-threaded tests take buffers through the fixture class and release them properly
// or wrongly; the last one lets several threads query and release at once and reads the counts
// after they have ended. Both counts are expected to start at zero in each test.
class BufferTest : public SimTest {
protected:
  // Needs a port COM1 in the loaded fixture; the caller owes the release of the buffer.
  LPBYTE HandOutOne() {
    LPBYTE buffer = nullptr;
    EXPECT_EQ(0u, MprAdminPortGetInfo(Connect(), 0, Port(L"COM1").hPort, &buffer));
    return buffer;
  }
};

TEST_F(BufferTest, GoodReleaseBalancesTheAccount) {
  LPBYTE first = HandOutOne();
  LPBYTE second = HandOutOne();
  EXPECT_EQ(2, SimOutstandingBuffers());
  // Released in the opposite order to show that the order does not matter.
  EXPECT_EQ(0u, MprAdminBufferFree(second));
  EXPECT_EQ(0u, MprAdminBufferFree(first));
  EXPECT_EQ(0, SimOutstandingBuffers());
  EXPECT_EQ(0, SimBufferFaults());
}

TEST_F(BufferTest, AnythingButAnOutstandingBufferIsAFault) {
  LPBYTE buffer = HandOutOne();
  ASSERT_EQ(0u, MprAdminBufferFree(buffer));
  BYTE foreign[16];
  struct Case { const char* what; void* pointer; };
  // The array is filled before the loop runs, so the last case's buffer is already outstanding
  // during the first three.
  const Case cases[] = {
    {"second release", buffer},
    {"foreign pointer", foreign},
    {"null", nullptr},
    {"inside a buffer", HandOutOne() + 4},
  };
  LONG faults = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(87u, MprAdminBufferFree(c.pointer)) << c.what;
    // Each refused release adds exactly one fault, giving 1, 2, 3 and 4.
    EXPECT_EQ(++faults, SimBufferFaults()) << c.what;
  }
  EXPECT_EQ(1, SimOutstandingBuffers()) << "the buffer released at the wrong address";
}

TEST_F(BufferTest, SeveralThreadsKeepTheAccountExact) {
  SimEnableLog(FALSE);
  constexpr int kThreads = 4, kRounds = 200;
  auto work = [] {
    for (int round = 0; round < kRounds; ++round) {
      MPR_SERVER_HANDLE server = nullptr;
      if (MprAdminServerConnect(nullptr, &server) != NO_ERROR) return;
      for (const RAS_PORT_0& port : AllPorts(server)) {
        for (DWORD level = 0; level < 2; ++level) {
          LPBYTE buffer = nullptr;
          if (MprAdminPortGetInfo(server, level, port.hPort, &buffer) == NO_ERROR)
            MprAdminBufferFree(buffer);
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(work);
  // The counts are final only once every worker has ended.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, SimOutstandingBuffers());
  EXPECT_EQ(0, SimBufferFaults());
  EXPECT_EQ(0u, SimReadLog(nullptr, 0)) << "the log was switched off";
}

}  // namespace
}  // namespace simtest
