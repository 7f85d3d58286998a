// The module entry point and the four exports of an in-process COM server.
#include <windows.h>

#include "ClassTable.h"
#include "Registration.h"
#include "ServerModule.h"

using orvantis::ServerModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ServerModule::Attach(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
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
