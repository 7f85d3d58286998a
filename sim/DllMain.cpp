// Entry point of the simulated mprapi.dll: on unload, the file log receives the
// buffer accounting so that a client test can check every buffer was released.
#include "sim/Instance.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // `reserved` is non-null when the process ends, null on FreeLibrary.
  if (reason == DLL_PROCESS_DETACH) sim::Unload(reserved != nullptr);
  return TRUE;
}
