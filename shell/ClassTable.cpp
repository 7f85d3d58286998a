#include "ClassTable.h"

#include "Orvantis_h.h"
#include "com/ServerModule.h"
#include "platform/Publish.h"
#include "ports/RASPort.h"
#include "ports/RRASServer.h"
#include "resources/resource.h"

namespace orvantis {
namespace {

// Unload: drops the module's reference on every cached class object.
void ReleaseClassObjects(void*) {
  for (ClassEntry* entry = ClassTable::Entries(); entry->clsid; ++entry) {
    if (IUnknown* object = entry->classObject) {
      entry->classObject = nullptr;
      object->Release();
    }
  }
}

}  // namespace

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
  ClassEntry* entry = Entries();
  while (entry->clsid && !IsEqualCLSID(*entry->clsid, clsid)) ++entry;
  if (!entry->clsid) return CLASS_E_CLASSNOTAVAILABLE;

  IUnknown* object = ReadPublished(&entry->classObject);
  if (!object) {
    // The cached class objects are released when the module unloads; no
    // memory for that clean-up means no class object.
    HRESULT hr = ServerModule::AddTerminationCallback(&ReleaseClassObjects, nullptr);
    if (FAILED(hr)) return hr;
    IUnknown* made = nullptr;
    hr = ClassFactory::Create(entry->createInstance, IID_IUnknown, reinterpret_cast<void**>(&made));
    if (FAILED(hr)) return hr;
    object = Publish(&entry->classObject, made);
  }
  return object->QueryInterface(iid, out);
}

}  // namespace orvantis
