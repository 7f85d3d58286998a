// The class object of one creatable class. The module's cached reference holds
// no module lock; all outside references together hold exactly one, taken and
// dropped at the boundary between one and two references.
#pragma once

#include <unknwn.h>

#include "ModuleHeap.h"
#include "platform/Lock.h"

namespace orvantis {

using InstanceCreator = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

class ClassFactory : public IClassFactory, public HeapObject {
public:
  // Makes a class object bound to `creator` and asks it for `iid`.
  static HRESULT Create(InstanceCreator creator, REFIID iid, void** out);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;

private:
  explicit ClassFactory(InstanceCreator creator) : creator_(creator) {}
  virtual ~ClassFactory() = default;

  LONG references_ = 0;
  CriticalSection countLock_;
  InstanceCreator creator_;
};

}  // namespace orvantis
