// Owners of the platform's resources. Values with a close function are
// UniqueOwners; a COM reference, which can be shared, has an owner of its own
// with the same method names. Every owner's Receive frees what it holds first.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "UniqueOwner.h"

namespace orvantis {

// Owns a BSTR; frees it with SysFreeString.
class ScopedBstr : public UniqueOwner<BSTR, CloseWith<&SysFreeString>> {
public:
  using UniqueOwner::UniqueOwner;
  UINT Length() const { return SysStringLen(Get()); }
};

// Owns a kernel handle of the calls that fail with null: events, threads,
// processes, tokens.
using ScopedHandle = UniqueOwner<HANDLE, CloseWith<&CloseHandle>>;

// Owns a kernel handle of the calls that fail with INVALID_HANDLE_VALUE, which
// then holds nothing: files, snapshots.
struct CloseFileHandle {
  static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using ScopedFileHandle = UniqueOwner<HANDLE, CloseFileHandle>;

// Owns one reference on a COM interface.
template <class T>
class ComPtr {
public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Adds a reference of its own.
  explicit ComPtr(T* p) : Pointer(p) { if (Pointer) Pointer->AddRef(); }
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& o) : ComPtr(o.Pointer) {}
  ComPtr& operator=(const ComPtr& o) { ComPtr(o).Swap(*this); return *this; }
  ComPtr(ComPtr&& o) noexcept : Pointer(o.Pointer) { o.Pointer = nullptr; }
  // Takes over the reference of an owner of a derived class or interface.
  template <class U>
  ComPtr(ComPtr<U>&& o) noexcept : Pointer(o.Detach()) {}
  ComPtr& operator=(ComPtr&& o) noexcept { ComPtr(static_cast<ComPtr&&>(o)).Swap(*this); return *this; }

  // Takes over a reference the caller already owns.
  static ComPtr Adopt(T* p) { ComPtr c; c.Pointer = p; return c; }

  T* Get() const { return Pointer; }
  T* operator->() const { return Pointer; }
  explicit operator bool() const { return Pointer != nullptr; }
  void Reset() { if (Pointer) { T* p = Pointer; Pointer = nullptr; p->Release(); } }
  // Gives the reference up without releasing it.
  [[nodiscard]] T* Detach() { T* p = Pointer; Pointer = nullptr; return p; }
  T** Receive() { Reset(); return &Pointer; }
  void Swap(ComPtr& o) { T* t = Pointer; Pointer = o.Pointer; o.Pointer = t; }

  // Queries for interface U, its IID the one its declaration names.
  template <class U>
  HRESULT As(ComPtr<U>* out) const {
    return Pointer ? Pointer->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out->Receive())) : E_POINTER;
  }

private:
  T* Pointer = nullptr;
};

}  // namespace orvantis
