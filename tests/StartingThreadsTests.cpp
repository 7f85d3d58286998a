// The wait every test program makes at exit: a thread counts as starting
// until it has passed its thread-attach notification, and no longer once it
// has ended. A thread created suspended stays starting until it is resumed.
#include <gtest/gtest.h>

#include "StartingThreads.h"
#include "platform/Owners.h"

namespace orvantis::testing {
namespace {

// Runs on the new thread: says it is running, then waits to be let go.
struct Worker {
  ScopedHandle running{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  ScopedHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

  static DWORD WINAPI Run(void* argument) {
    auto* worker = static_cast<Worker*>(argument);
    SetEvent(worker->running.Get());
    WaitForSingleObject(worker->release.Get(), INFINITE);
    return 0;
  }
};

constexpr DWORD kGenerous = 60000;

TEST(StartingThreads, CountedFromCreationUntilTheThreadRuns) {
  ASSERT_TRUE(WaitForStartingThreads(kGenerous)) << "threads of earlier tests still starting";
  ASSERT_EQ(StartingThreads(), 0);

  Worker worker;
  ASSERT_TRUE(worker.running && worker.release);
  ScopedHandle thread(CreateThread(nullptr, 0, &Worker::Run, &worker, CREATE_SUSPENDED, nullptr));
  ASSERT_TRUE(thread) << "CreateThread: error " << GetLastError();
  EXPECT_EQ(StartingThreads(), 1);
  EXPECT_FALSE(WaitForStartingThreads(0)) << "a suspended thread was taken as started";

  ResumeThread(thread.Get());
  ASSERT_EQ(WaitForSingleObject(worker.running.Get(), kGenerous), WAIT_OBJECT_0);
  EXPECT_EQ(StartingThreads(), 0) << "a running thread is still counted as starting";

  SetEvent(worker.release.Get());
  ASSERT_EQ(WaitForSingleObject(thread.Get(), kGenerous), WAIT_OBJECT_0);
  EXPECT_TRUE(WaitForStartingThreads(kGenerous)) << "an ended thread is still counted as starting";
}

}  // namespace
}  // namespace orvantis::testing
