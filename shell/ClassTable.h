// The module's two creatable classes, in registration order, with their
// registry scripts and cached class objects.
#pragma once

#include <unknwn.h>

#include "ClassFactory.h"

namespace orvantis {

struct ClassEntry {
  const CLSID* clsid;          // null ends the table
  UINT registryScript;         // REGISTRY resource id
  InstanceCreator createInstance;
  IUnknown* volatile classObject;  // published on first request, released at unload
};

class ClassTable {
public:
  // The entries, ended by one without a CLSID.
  static ClassEntry* Entries();
  // DllGetClassObject: the cached class object of `clsid`, made on first request.
  static HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);
};

}  // namespace orvantis
