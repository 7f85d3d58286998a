// Under 32-bit Wine 8, a process that ends while one of its threads is still
// starting may die of SIGSEGV after its exit code was set: the ending stops
// that thread with a signal, and the handler loads the thread's C-library
// segment register from a field the thread has not filled in yet, then faults
// in the C library. A test program that passed is then reported as crashed.
// GoogleTest starts such a thread: a thread's first SCOPED_TRACE or failure
// makes it start a watcher of that thread, often a moment before a short test
// program ends. So every test program, once main has returned, waits for the
// threads that are still starting. A thread has started once it has passed
// its thread-attach notification, which the callback below counts.
#include "StartingThreads.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Owners.h"

namespace orvantis::testing {
namespace {

// Threads that passed their attach notification, and those that detached.
volatile LONG g_attached = 0;
volatile LONG g_detached = 0;

void NTAPI CountThread(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&g_attached);
  if (reason == DLL_THREAD_DETACH) InterlockedIncrement(&g_detached);
}

// The loader calls the program's TLS callbacks, which the linker gathers from
// these sections, at every thread's start and end.
__attribute__((section(".CRT$XLT"), used)) PIMAGE_TLS_CALLBACK g_countThread = CountThread;

// The threads of this process the system lists, or -1.
int ListedThreads() {
  ScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return -1;
  THREADENTRY32 entry = {sizeof entry};
  int listed = 0;
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++listed;
  return listed;
}

// A thread that does not start within this bound (one created suspended and
// never resumed) does not hold the program up longer.
constexpr DWORD kExitBound = 30000;

void WaitAtExit() {
  if (!WaitForStartingThreads(kExitBound))
    std::fprintf(stderr, "test program: not every thread was seen started within %lu ms of the end of main\n",
                 static_cast<unsigned long>(kExitBound));
}

[[maybe_unused]] const int g_waitAtExit = std::atexit(WaitAtExit);

}  // namespace

int StartingThreads() {
  int listed = ListedThreads();
  if (listed < 0) return -1;
  // The first thread has no attach notification of its own. A thread that
  // has detached but is not yet gone counts as starting until it is; one
  // ended without detaching (TerminateThread) could hide a starting one.
  int started = 1 + g_attached - g_detached;
  return listed > started ? listed - started : 0;
}

bool WaitForStartingThreads(DWORD bound) {
  for (DWORD begun = GetTickCount();; Sleep(1)) {
    int starting = StartingThreads();
    if (starting == 0) return true;
    if (starting < 0 || GetTickCount() - begun >= bound) return false;
  }
}

}  // namespace orvantis::testing
