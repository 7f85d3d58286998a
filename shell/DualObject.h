// The root of both classes: one COM object with one interface pointer, its dual
// interface, which also serves as IUnknown and IDispatch. Reference counts are
// plain counters (apartment-threaded objects); each live object holds one lock
// on the module; IDispatch is served by the interface's TypeInfoHolder.
#pragma once

#include <oaidl.h>

#include "ModuleHeap.h"
#include "ServerModule.h"
#include "TypeInfoHolder.h"

namespace orvantis {

template <class Interface, const IID* InterfaceId>
class DualObject : public Interface, public HeapObject {
public:
  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == *InterfaceId) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --references_;
    if (left == 0) Destroy();
    return left;
  }

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID lcid, ITypeInfo** info) override {
    return typeInfo_.GetTypeInfo(lcid, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return typeInfo_.GetIDsOfNames(names, count, lcid, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override {
    return typeInfo_.Invoke(static_cast<Interface*>(this), id, lcid, flags, params, result, exception,
                            argError);
  }

  // Creates an object of class T for a client (the instance creator of a class
  // object): no aggregation, the caller gets the only reference.
  template <class T>
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* object = new T;
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(iid, out);
    if (FAILED(hr)) object->Destroy();
    return hr;
  }

  // Creates an object of class T for the module's own use, holding one reference.
  template <class T>
  static T* New() {
    T* object = new T;
    if (object) object->AddRef();
    return object;
  }

protected:
  DualObject() { ServerModule::Lock(); }
  virtual ~DualObject() = default;

  // Last reference gone: unlock the module, then clean up and free.
  void Destroy() {
    ServerModule::Unlock();
    delete this;
  }

private:
  static inline TypeInfoHolder typeInfo_{*InterfaceId};
  ULONG references_ = 0;
};

}  // namespace orvantis
