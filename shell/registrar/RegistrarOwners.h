// RAII owners for the registrar's handles: registry keys and loaded modules.
#pragma once

#include <windows.h>

namespace orvantis::registrar {

// Owns an open registry key; closes it with RegCloseKey.
class ScopedKey {
public:
  ScopedKey() = default;
  ~ScopedKey() { Reset(); }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;

  HKEY Get() const { return key_; }
  HKEY* Receive() { Reset(); return &key_; }
  void Reset() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

private:
  HKEY key_ = nullptr;
};

// Owns a module reference from LoadLibrary(Ex); releases it with FreeLibrary.
class ScopedLibrary {
public:
  explicit ScopedLibrary(HMODULE module) : module_(module) {}
  ~ScopedLibrary() { if (module_) FreeLibrary(module_); }
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;

  HMODULE Get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }

private:
  HMODULE module_;
};

// The calling thread's last error as an HRESULT; never S_OK, even when the
// failing call left no error code behind.
inline HRESULT LastErrorResult() {
  DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace orvantis::registrar
