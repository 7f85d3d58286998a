#include "ClassTable.h"

#include "Orvantis_h.h"
#include "ServerModule.h"
#include "ports/RASPort.h"
#include "ports/RRASServer.h"
#include "resources/resource.h"

namespace orvantis {

ClassEntry* ClassTable::Entries() {
  static ClassEntry entries[] = {
      {&CLSID_RRASServer, IDR_RRASSERVER, &RRASServer::CreateInstance<RRASServer>, nullptr},
      {&CLSID_RASPort, IDR_RASPORT, &RASPort::CreateInstance<RASPort>, nullptr},
      {nullptr, 0, nullptr, nullptr},
  };
  return entries;
}

HRESULT ClassTable::GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = S_OK;
  ClassEntry* entry = Entries();
  while (entry->clsid && !IsEqualCLSID(*entry->clsid, clsid)) ++entry;
  if (!entry->clsid) return CLASS_E_CLASSNOTAVAILABLE;

  if (!entry->classObject) {
    AutoLock hold(ServerModule::ClassObjectLock());
    if (!entry->classObject) {
      // Published only once complete, so no other thread sees it half made.
      IUnknown* made = nullptr;
      hr = ClassFactory::Create(entry->createInstance, IID_IUnknown, reinterpret_cast<void**>(&made));
      entry->classObject = made;
    }
  }
  if (entry->classObject) hr = entry->classObject->QueryInterface(iid, out);
  return hr;
}

void ClassTable::ReleaseClassObjects() {
  for (ClassEntry* entry = Entries(); entry->clsid; ++entry) {
    if (entry->classObject) {
      entry->classObject->Release();
      entry->classObject = nullptr;
    }
  }
}

}  // namespace orvantis
