// DllRegisterServer and DllUnregisterServer: the ClassTable's registry scripts
// in table order, then the type library.
#include "shell/Registration.h"

#include "ModuleScript.h"
#include "RegistryViews.h"
#include "TypeLibraryRegistration.h"
#include "shell/ClassTable.h"
#include "shell/com/ServerModule.h"

namespace orvantis {

using registrar::ScriptMode;

HRESULT RegisterServer() {
  for (const ClassEntry* entry = ClassTable::Entries(); entry->clsid; ++entry) {
    HRESULT hr =
        registrar::RunModuleScript(ServerModule::Instance(), entry->registryScript, ScriptMode::Register);
    if (FAILED(hr)) return hr;
  }
  return registrar::RegisterModuleTypeLibrary(ServerModule::Instance());
}

HRESULT UnregisterServer() {
  for (const ClassEntry* entry = ClassTable::Entries(); entry->clsid; ++entry) {
    // While the other architecture's build still registers the class, the
    // ProgID keys that both registry views share stay for it.
    ScriptMode mode = registrar::OtherViewRegistersClass(*entry->clsid)
                          ? ScriptMode::UnregisterClassKeys
                          : ScriptMode::Unregister;
    registrar::RunModuleScript(ServerModule::Instance(), entry->registryScript, mode);
  }
  registrar::UnregisterModuleTypeLibrary(ServerModule::Instance());
  return S_OK;
}

}  // namespace orvantis
