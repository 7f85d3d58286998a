// Publishing an object made on first use to readers that take no lock. The
// slot is written once, with InterlockedCompareExchangePointer (a full
// barrier), and read with acquire order, so that a reader that finds the
// pointer also finds everything written before it was published, on any
// processor's memory order.
#pragma once

#include <windows.h>

namespace orvantis {

// The slot's object, or null while none is published.
template <class T>
T* ReadPublished(T* const volatile* slot) {
#if defined(_MSC_VER)
  return static_cast<T*>(ReadPointerAcquire(reinterpret_cast<PVOID const volatile*>(slot)));
#else
  return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
#endif
}

// Publishes `made` unless another thread published first; returns the object
// that stays published. A thread that lost the race releases its own copy.
template <class T>
T* Publish(T* volatile* slot, T* made) {
  auto* winner = static_cast<T*>(
      InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(slot), made, nullptr));
  if (!winner) return made;
  made->Release();
  return winner;
}

}  // namespace orvantis
