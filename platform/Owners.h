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
  ScopedVariant() { VariantInit(&var_); }
  ~ScopedVariant() { VariantClear(&var_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  VARIANT* Get() { return &var_; }
  const VARIANT* Get() const { return &var_; }
  VARTYPE Type() const { return V_VT(&var_); }
  void Reset() { VariantClear(&var_); }
  VARIANT* Receive() { Reset(); return &var_; }
  // Hands the value to *out, which must be uninitialised or empty.
  void Release(VARIANT* out) { *out = var_; VariantInit(&var_); }

private:
  VARIANT var_;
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
  explicit ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr& operator=(const ComPtr& o) { ComPtr(o).Swap(*this); return *this; }
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ComPtr& operator=(ComPtr&& o) noexcept { ComPtr(static_cast<ComPtr&&>(o)).Swap(*this); return *this; }

  // Takes over a reference the caller already owns.
  static ComPtr Adopt(T* p) { ComPtr c; c.p_ = p; return c; }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() { if (p_) { T* p = p_; p_ = nullptr; p->Release(); } }
  [[nodiscard]] T* Release() { T* p = p_; p_ = nullptr; return p; }
  T** Receive() { Reset(); return &p_; }
  void Swap(ComPtr& o) { T* t = p_; p_ = o.p_; o.p_ = t; }

  template <class U>
  HRESULT As(ComPtr<U>* out, REFIID iid) const {
    return p_ ? p_->QueryInterface(iid, reinterpret_cast<void**>(out->Receive())) : E_POINTER;
  }

private:
  T* p_ = nullptr;
};

}  // namespace orvantis
