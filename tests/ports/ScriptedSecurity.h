// A scripted stand-in for the logon and impersonation seam. While an instance
// lives, every call through the seam is recorded as one line and answered as
// scripted; a scripted failure sets the thread's last-error value. The real
// functions are put back when the instance goes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/Security.h"

namespace orvantis::testing {

class ScriptedSecurity {
public:
  // The token a successful logon hands out: a value no real handle has.
  static inline const HANDLE kToken = reinterpret_cast<HANDLE>(0x7a11);

  struct Script {
    bool logonSucceeds = true;
    DWORD logonError = 0;  // last-error value set by a failed logon
    HANDLE token = kToken;
    bool impersonationSucceeds = true;
    DWORD impersonationError = 0;  // last-error value set by a failed impersonation
  };

  ScriptedSecurity() : saved_(Security()) {
    active_ = this;
    Security() = SecurityCalls{Logon, Impersonate, Revert, Close};
  }
  ~ScriptedSecurity() {
    Security() = saved_;
    active_ = nullptr;
  }
  ScriptedSecurity(const ScriptedSecurity&) = delete;
  ScriptedSecurity& operator=(const ScriptedSecurity&) = delete;

  Script script;
  // One line per call, e.g. "LogonUserW(alice,'',secret,3,0)", "RevertToSelf".
  std::vector<std::string> calls;

  int CountOf(const std::string& name) const {
    int count = 0;
    for (const std::string& call : calls)
      if (call.compare(0, name.size(), name) == 0) ++count;
    return count;
  }

private:
  static std::string Text(LPCWSTR text) {
    if (!text) return "(null)";
    std::string narrow;
    for (; *text; ++text) narrow += static_cast<char>(*text);
    return "'" + narrow + "'";
  }
  static std::string Handle(HANDLE handle) {
    return std::to_string(reinterpret_cast<UINT_PTR>(handle));
  }

  static BOOL WINAPI Logon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD type, DWORD provider,
                           PHANDLE token) {
    active_->calls.push_back("LogonUserW(" + Text(user) + "," + Text(domain) + "," + Text(password) +
                             "," + std::to_string(type) + "," + std::to_string(provider) + ")");
    const Script& script = active_->script;
    if (!script.logonSucceeds) {
      *token = reinterpret_cast<HANDLE>(0xbad);  // a failed logon may leave anything behind
      SetLastError(script.logonError);
      return FALSE;
    }
    *token = script.token;
    return TRUE;
  }
  static BOOL WINAPI Impersonate(HANDLE token) {
    active_->calls.push_back("ImpersonateLoggedOnUser(" + Handle(token) + ")");
    if (!active_->script.impersonationSucceeds) {
      SetLastError(active_->script.impersonationError);
      return FALSE;
    }
    return TRUE;
  }
  static BOOL WINAPI Revert() {
    active_->calls.push_back("RevertToSelf");
    return TRUE;
  }
  static BOOL WINAPI Close(HANDLE handle) {
    active_->calls.push_back("CloseHandle(" + Handle(handle) + ")");
    return TRUE;
  }

  static inline ScriptedSecurity* active_ = nullptr;
  SecurityCalls saved_;
};

}  // namespace orvantis::testing
