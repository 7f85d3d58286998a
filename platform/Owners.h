// Owners of the platform's resources. Values with a close function are
// UniqueOwners; a VARIANT, held by value, and a COM reference, which can be
// shared, have owners of their own with the same method names.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "UniqueOwner.h"

namespace orvantis {

// Owns a BSTR; frees it with SysFreeString. Like the VARIANT owner, and unlike
// a handle's, it may be refilled: Receive frees the old text, in any build.
class ScopedBstr : public UniqueOwner<BSTR, CloseWith<&SysFreeString>> {
public:
  using UniqueOwner::UniqueOwner;
  UINT Length() const { return SysStringLen(Get()); }
  BSTR* Receive() {
    Reset();
    return UniqueOwner::Receive();
  }
};

// Owns a VARIANT; clears it with VariantClear.
class ScopedVariant {
public:
  ScopedVariant() { VariantInit(&Value); }
  ~ScopedVariant() { VariantClear(&Value); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  VARIANT* Get() { return &Value; }
  const VARIANT* Get() const { return &Value; }
  VARTYPE Type() const { return V_VT(&Value); }
  void Reset() { VariantClear(&Value); }
  VARIANT* Receive() { Reset(); return &Value; }
  // Hands the value to *out, which must be uninitialised or empty.
  void Detach(VARIANT* out) { *out = Value; VariantInit(&Value); }

private:
  VARIANT Value;
};

// Closes a kernel handle; INVALID_HANDLE_VALUE, like null, holds nothing.
inline void CloseKernelHandle(HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

// Owns a kernel HANDLE.
using ScopedHandle = UniqueOwner<HANDLE, CloseWith<&CloseKernelHandle>>;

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

  template <class U>
  HRESULT As(ComPtr<U>* out, REFIID iid) const {
    return Pointer ? Pointer->QueryInterface(iid, reinterpret_cast<void**>(out->Receive())) : E_POINTER;
  }

private:
  T* Pointer = nullptr;
};

}  // namespace orvantis
