// The module entry point and the four exports of an in-process COM server.
#include <windows.h>

#include "ClassTable.h"
#include "Registration.h"
#include "com/ServerModule.h"

using orvantis::ServerModule;

// A FreeLibrary unload (reserved null) gives back everything the module holds.
// At process termination (reserved not null) it does nothing: other threads may
// have died holding locks of other DLLs, and the process's memory goes with it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    ServerModule::Attach(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH && !reserved) {
    ServerModule::Detach();
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return orvantis::ClassTable::GetClassObject(clsid, iid, out);
}

STDAPI DllCanUnloadNow() { return ServerModule::LockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return orvantis::RegisterServer(); }

STDAPI DllUnregisterServer() { return orvantis::UnregisterServer(); }
