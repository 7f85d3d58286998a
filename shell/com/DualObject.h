// The root of both classes: an apartment object whose one interface pointer,
// its dual interface, also serves as IUnknown and IDispatch. IDispatch is
// served by the interface's TypeInfoHolder.
#pragma once

#include <oaidl.h>

#include "ComObject.h"
#include "TypeInfoHolder.h"

namespace orvantis {

template <class Interface, const IID* InterfaceId>
class DualObject : public ComObject<ApartmentCount, Interface, &IID_IDispatch, InterfaceId> {
public:
  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID lcid, ITypeInfo** info) override {
    return TypeInformation.GetTypeInfo(lcid, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return TypeInformation.GetIDsOfNames(names, count, lcid, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override {
    return TypeInformation.Invoke(static_cast<Interface*>(this), id, lcid, flags, params, result, exception,
                            argError);
  }

  // Creates an object of class T for a client (the instance creator of a class
  // object): no aggregation, the caller gets the only reference.
  template <class T>
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<T> object = TakeNew(new T);
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(iid, out);  // gone with the owner unless the client holds it
  }

protected:
  DualObject() = default;

private:
  static inline TypeInfoHolder TypeInformation{*InterfaceId};
};

}  // namespace orvantis
