// Small RAII owners for the platform's resources: one class per resource, with
// explicit Release (give up ownership) and Receive (fill through an out-parameter).
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace orvantis {

// Owns a BSTR; frees it with SysFreeString.
class ScopedBstr {
public:
  ScopedBstr() = default;
  explicit ScopedBstr(BSTR text) : text_(text) {}
  ~ScopedBstr() { SysFreeString(text_); }
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;
  ScopedBstr(ScopedBstr&& other) noexcept : text_(other.Release()) {}
  ScopedBstr& operator=(ScopedBstr&& other) noexcept { Reset(other.Release()); return *this; }

  BSTR Get() const { return text_; }
  UINT Length() const { return SysStringLen(text_); }
  void Reset(BSTR text = nullptr) {
    if (text != text_) { SysFreeString(text_); text_ = text; }
  }
  BSTR Release() { BSTR t = text_; text_ = nullptr; return t; }
  BSTR* Receive() { Reset(); return &text_; }

private:
  BSTR text_ = nullptr;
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

// Owns a kernel HANDLE; closes it with CloseHandle. Null and INVALID_HANDLE_VALUE hold nothing.
class ScopedHandle {
public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE h) : handle_(h) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  HANDLE Get() const { return handle_; }
  bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE h = nullptr) { if (h != handle_) { Close(); handle_ = h; } }
  HANDLE Release() { HANDLE h = handle_; handle_ = nullptr; return h; }
  HANDLE* Receive() { Reset(); return &handle_; }

private:
  void Close() {
    if (IsValid()) CloseHandle(handle_);
    handle_ = nullptr;
  }
  HANDLE handle_ = nullptr;
};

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
  T* Release() { T* p = p_; p_ = nullptr; return p; }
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
