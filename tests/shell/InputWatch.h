// A guard against a fuzz input that never finishes, which the loop running it
// could never report. A thread of its own looks at the input in progress twice
// a second: one whose counted steps have passed its bound while it still runs,
// or one that has run for kHangMinutes (an input normally takes milliseconds),
// is named by its seed, number and text, and the process ends with exit code 3.
#pragma once

#include <windows.h>

#include <string>

namespace orvantis::stress {

class InputWatch {
public:
  // `steps` reads the counted steps so far.
  InputWatch(unsigned seed, ULONG (*steps)());
  ~InputWatch();
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

  // Input `number` starts; it may cost `mostSteps` steps. `input` stays alive
  // until End.
  void Begin(long number, const std::wstring* input, ULONG mostSteps);
  void End();

  static constexpr DWORD kHangMinutes = 3;

private:
  static DWORD WINAPI Run(void* self);
  void Look();
  [[noreturn]] void Stop(const std::string& why);

  const unsigned seed_;
  ULONG (*const steps_)();
  CRITICAL_SECTION lock_;
  HANDLE finished_;
  HANDLE thread_;
  // The input in progress, under lock_; null between inputs.
  const std::wstring* input_ = nullptr;
  long number_ = 0;
  ULONG stepsAtBegin_ = 0;
  ULONG mostSteps_ = 0;
  ULONGLONG begunAt_ = 0;
};

}  // namespace orvantis::stress
