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

namespace orvantis {

class ApartmentCount {
public:
  ApartmentCount() { ServerModule::Lock(); }
  ~ApartmentCount() { ServerModule::Unlock(); }
  ApartmentCount(const ApartmentCount&) = delete;
  ApartmentCount& operator=(const ApartmentCount&) = delete;

  ULONG AddRef() { return ++count_; }
  ULONG Release() { return --count_; }

private:
  ULONG count_ = 0;
};

class ClassObjectCount {
public:
  ClassObjectCount() = default;
  ClassObjectCount(const ClassObjectCount&) = delete;
  ClassObjectCount& operator=(const ClassObjectCount&) = delete;

  ULONG AddRef() {
    AutoLock hold(lock_);
    ULONG count = ++count_;
    if (count == 2) ServerModule::Lock();
    return count;
  }
  ULONG Release() {
    ULONG count;
    {
      AutoLock hold(lock_);
      count = --count_;
    }
    if (count == 1) ServerModule::Unlock();
    return count;
  }

private:
  ULONG count_ = 0;
  CriticalSection lock_;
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
  STDMETHODIMP_(ULONG) AddRef() override { return counting_.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = counting_.Release();
    if (left == 0) delete this;
    return left;
  }

protected:
  ComObject() = default;
  virtual ~ComObject() = default;

private:
  Counting counting_;
};

}  // namespace orvantis
