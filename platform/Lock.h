// A critical section and its scoped holder.
#pragma once

#include <windows.h>

namespace orvantis {

class CriticalSection {
public:
  CriticalSection() { InitializeCriticalSection(&Section); }
  ~CriticalSection() { DeleteCriticalSection(&Section); }
  // Not copyable: Windows requires a critical section to stay at the address where it was
  // initialised.
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Enter() { EnterCriticalSection(&Section); }
  void Leave() { LeaveCriticalSection(&Section); }

private:
  CRITICAL_SECTION Section;
};

// Holds the section from construction to the end of the scope, on early returns too. It keeps a
// reference, so the section must outlive it.
class AutoLock {
public:
  explicit AutoLock(CriticalSection& cs) : Section(cs) { Section.Enter(); }
  ~AutoLock() { Section.Leave(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

private:
  CriticalSection& Section;
};

}  // namespace orvantis
