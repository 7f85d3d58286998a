// The reference-counting root of every COM object of the module. An object has
// one interface chain (its vtable) and states the interface ids it answers
// besides IUnknown; every answer is the same pointer. How it counts, and how
// it holds the module, is its counting policy:
//   ApartmentCount    objects used on their apartment's thread: a plain
//                     counter, one module lock for the object's whole life
//   ClassObjectCount  class objects, used from any thread: a guarded counter;
//                     the module's cached reference holds no lock, all outside
//                     references together hold one, taken and dropped at the
//                     boundary between one and two references
#pragma once

#include <unknwn.h>

#include "ModuleHeap.h"
#include "ServerModule.h"
#include "platform/Lock.h"
#include "platform/Owners.h"

namespace orvantis {

class ApartmentCount {
public:
  ApartmentCount() { ServerModule::Lock(); }
  ~ApartmentCount() { ServerModule::Unlock(); }
  ApartmentCount(const ApartmentCount&) = delete;
  ApartmentCount& operator=(const ApartmentCount&) = delete;

  ULONG AddRef() { return ++References; }
  ULONG Release() { return --References; }

private:
  ULONG References = 0;
};

class ClassObjectCount {
public:
  ClassObjectCount() = default;
  ClassObjectCount(const ClassObjectCount&) = delete;
  ClassObjectCount& operator=(const ClassObjectCount&) = delete;

  ULONG AddRef() {
    AutoLock hold(Guard);
    ULONG count = ++References;
    if (count == 2) ServerModule::Lock();
    return count;
  }
  ULONG Release() {
    ULONG count;
    {
      AutoLock hold(Guard);
      count = --References;
    }
    if (count == 1) ServerModule::Unlock();
    return count;
  }

private:
  ULONG References = 0;
  CriticalSection Guard;
};

template <class Counting, class Interface, const IID*... Answered>
class ComObject : public Interface, public HeapObject {
public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || ((iid == *Answered) || ...)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ReferenceCount.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = ReferenceCount.Release();
    if (left == 0) delete this;
    return left;
  }

protected:
  ComObject() = default;
  virtual ~ComObject() = default;

private:
  Counting ReferenceCount;
};

// The one way to make a COM object of the module: `new` it (with the
// constructor or placement it needs) and hand it straight here, which gives it
// its first reference and hands back the owner of that reference; empty when
// `new` found no memory.
template <class T>
ComPtr<T> TakeNew(T* made) {
  if (made) made->AddRef();
  return ComPtr<T>::Adopt(made);
}

}  // namespace orvantis
