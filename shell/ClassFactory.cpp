/*
 * Hands out objects through the creator function it is bound to, and passes LockServer calls on to
 * the module's lock.
 */
#include "ClassFactory.h"

#include "com/ServerModule.h"

namespace orvantis {

HRESULT ClassFactory::Create(InstanceCreator creator, REFIID iid, void** out) {
  ComPtr<ClassFactory> factory = TakeNew(new ClassFactory(creator));
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(iid, out);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // COM requires an aggregating caller to ask for IUnknown, the interface through which the outer
  // object controls the inner one.
  if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  return Creator(outer, iid, out);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock)
    ServerModule::Lock();
  else
    ServerModule::Unlock();
  return S_OK;
}

}  // namespace orvantis
