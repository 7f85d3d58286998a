// A scripted stand-in for the logon and impersonation seam. While an instance
// lives, every call through the seam is recorded as one line and answered as
// scripted; a scripted failure sets the thread's last-error value. The
// thread's token is modelled in `threadToken`: impersonation, reverting and
// setting a token change it, and OpenThreadToken (which only reads, and is not
// recorded) hands it out. The real functions are put back when the instance goes.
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
  // A token of the caller's own, for a thread that impersonates before the call.
  static inline const HANDLE kCallerToken = reinterpret_cast<HANDLE>(0xca11);

  struct Script {
    bool logonSucceeds = true;
    DWORD logonError = 0;  // last-error value set by a failed logon
    HANDLE token = kToken;
    bool impersonationSucceeds = true;
    DWORD impersonationError = 0;  // last-error value set by a failed impersonation
    DWORD openThreadTokenError = 0;  // not 0: opening a thread's token fails with it
    bool setThreadTokenSucceeds = true;
  };

  ScriptedSecurity() : saved_(Security()) {
    active_ = this;
    Security() = SecurityCalls{Logon, Impersonate, Revert, Close, OpenThreadToken, SetThreadToken};
  }
  ~ScriptedSecurity() {
    Security() = saved_;
    active_ = nullptr;
  }
  ScriptedSecurity(const ScriptedSecurity&) = delete;
  ScriptedSecurity& operator=(const ScriptedSecurity&) = delete;

  Script script;
  // The token the thread runs under; null: the process's identity.
  HANDLE threadToken = nullptr;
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
    active_->threadToken = token;
    return TRUE;
  }
  static BOOL WINAPI Revert() {
    active_->calls.push_back("RevertToSelf");
    active_->threadToken = nullptr;
    return TRUE;
  }
  static BOOL WINAPI OpenThreadToken(HANDLE, DWORD, BOOL, PHANDLE token) {
    DWORD error = !active_->threadToken ? ERROR_NO_TOKEN : active_->script.openThreadTokenError;
    if (error) {
      SetLastError(error);
      return FALSE;
    }
    *token = active_->threadToken;
    return TRUE;
  }
  static BOOL WINAPI SetThreadToken(PHANDLE thread, HANDLE token) {
    active_->calls.push_back("SetThreadToken(" + std::string(thread ? "thread" : "current") + "," +
                             Handle(token) + ")");
    if (!active_->script.setThreadTokenSucceeds) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    active_->threadToken = token;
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
