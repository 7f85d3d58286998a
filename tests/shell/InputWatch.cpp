/*
 * Wakes a background thread every 500 ms to check the input recorded between Begin and End, and
 * ends the process when that input is over a limit. The calling thread and the watching one share
 * the input's fields under lock_. Setting finished_ ends the thread's loop, and the destructor
 * waits for that before it frees what the thread uses.
 */
#include "InputWatch.h"

#include <cstdio>

#include "ScriptMutator.h"

namespace orvantis::stress {

InputWatch::InputWatch(unsigned seed, ULONG (*steps)())
    : seed_(seed), steps_(steps), finished_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  InitializeCriticalSection(&lock_);
  // Started last, since Run may wait on finished_ and take lock_ at once.
  thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

InputWatch::~InputWatch() {
  SetEvent(finished_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  CloseHandle(finished_);
  DeleteCriticalSection(&lock_);
}

void InputWatch::Begin(long number, const std::wstring* input, ULONG mostSteps) {
  EnterCriticalSection(&lock_);
  input_ = input;
  number_ = number;
  stepsAtBegin_ = steps_();
  mostSteps_ = mostSteps;
  begunAt_ = GetTickCount64();
  LeaveCriticalSection(&lock_);
}

void InputWatch::End() {
  EnterCriticalSection(&lock_);
  input_ = nullptr;
  LeaveCriticalSection(&lock_);
}

DWORD WINAPI InputWatch::Run(void* self) {
  auto* watch = static_cast<InputWatch*>(self);
  while (WaitForSingleObject(watch->finished_, 500) == WAIT_TIMEOUT) watch->Look();
  return 0;
}

void InputWatch::Look() {
  EnterCriticalSection(&lock_);
  if (input_) {
    // Unsigned subtraction stays right even if the counter wraps after Begin.
    const ULONG steps = steps_() - stepsAtBegin_;
    if (steps > mostSteps_)
      Stop(std::to_string(steps) + " steps and still running, where at most " + std::to_string(mostSteps_) +
           " were expected");
    if (GetTickCount64() - begunAt_ > kHangMinutes * 60000)
      Stop("still running after " + std::to_string(kHangMinutes) + " minutes");
  }
  LeaveCriticalSection(&lock_);
}

void InputWatch::Stop(const std::string& why) {
  // Look still holds lock_, so End blocks and the input stays alive while it is printed.
  std::fprintf(stderr, "seed %u, input %ld: %s\n  %s\n", seed_, number_, why.c_str(), Printable(*input_).c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 3);
  for (;;) Sleep(INFINITE);
}

}  // namespace orvantis::stress
