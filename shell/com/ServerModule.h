// Module-wide state of the in-process server: the instance handle, the lock
// count that DllCanUnloadNow reads, the lock of what is loaded on first use
// and the termination callbacks that run when the module unloads.
#pragma once

#include <windows.h>

#include "platform/Lock.h"

namespace orvantis {

class ServerModule {
public:
  using TerminationCallback = void (*)(void* argument);

  // Process attach and detach (DllMain); unit tests call them around a run.
  static void Attach(HINSTANCE instance);
  static void Detach();

  static HINSTANCE Instance();

  // Every live object, enumerator, outside class-object reference and
  // LockServer(TRUE) holds one lock.
  static void Lock();
  static void Unlock();
  static LONG LockCount();

  // Guards what the module loads on first use (the type-information caches)
  // and the termination-callback list through which it is freed again.
  static CriticalSection& LoadLock();

  // Pushes a callback at the front of the list, unless it is listed already
  // with the same argument; E_OUTOFMEMORY when no node can be had.
  static HRESULT AddTerminationCallback(TerminationCallback callback, void* argument);
};

}  // namespace orvantis
