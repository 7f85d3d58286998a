// The class object of one creatable class, counted as class objects are (see
// ComObject.h).
#pragma once

#include <unknwn.h>

#include "com/ComObject.h"

namespace orvantis {

using InstanceCreator = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

class ClassFactory : public ComObject<ClassObjectCount, IClassFactory, &IID_IClassFactory> {
public:
  // Makes a class object bound to `creator` and asks it for `iid`.
  static HRESULT Create(InstanceCreator creator, REFIID iid, void** out);

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;

private:
  explicit ClassFactory(InstanceCreator creator) : Creator(creator) {}
  ~ClassFactory() override = default;

  InstanceCreator Creator;
};

}  // namespace orvantis
