// The seam through which the port administration logs on and impersonates.
// The product binds it to the real Windows functions; unit tests replace the
// table to script successes, failures and last-error values.
#pragma once

#include <windows.h>

namespace orvantis {

struct SecurityCalls {
  BOOL (WINAPI* LogonUserW)(LPCWSTR user, LPCWSTR domain, LPCWSTR password,
                            DWORD logonType, DWORD provider, PHANDLE token);
  BOOL (WINAPI* ImpersonateLoggedOnUser)(HANDLE token);
  BOOL (WINAPI* RevertToSelf)();
  BOOL (WINAPI* CloseHandle)(HANDLE handle);
  BOOL (WINAPI* OpenThreadToken)(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token);
  BOOL (WINAPI* SetThreadToken)(PHANDLE thread, HANDLE token);
};

// The table in force; starts bound to the system's functions.
SecurityCalls& Security();

// Owns a logon token; closes it through the seam, so that every close is seen.
class ScopedToken {
public:
  ScopedToken() = default;
  ~ScopedToken() { Reset(); }
  ScopedToken(const ScopedToken&) = delete;
  ScopedToken& operator=(const ScopedToken&) = delete;
  ScopedToken(ScopedToken&& other) noexcept : token_(other.token_) { other.token_ = nullptr; }

  HANDLE Get() const { return token_; }
  void Reset(HANDLE token = nullptr) {
    if (token == token_) return;
    if (token_) Security().CloseHandle(token_);
    token_ = token;
  }

private:
  HANDLE token_ = nullptr;
};

}  // namespace orvantis
