#include "Impersonation.h"

namespace orvantis {

bool ImpersonationBracket::Open(HANDLE token) {
  SecurityCalls& calls = Security();
  // Opened as self: the thread's current identity may not be allowed to open
  // its own token. A token that exists but cannot be kept could not be put
  // back, so the call then goes on without impersonating.
  if (!calls.OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, callerToken_.Receive())) {
    static_cast<void>(callerToken_.Release());  // what a failed open left is no token
    if (GetLastError() != ERROR_NO_TOKEN) return false;
  }
  if (!calls.ImpersonateLoggedOnUser(token)) {
    callerToken_.Reset();  // keeps the last error
    return false;
  }
  impersonating_ = true;
  return true;
}

void ImpersonationBracket::Close() {
  if (!impersonating_) return;
  impersonating_ = false;
  SecurityCalls& calls = Security();
  // When the caller's token cannot be put back, the process's identity is the
  // safe fallback: never the alternate account.
  if (!callerToken_.Get() || !calls.SetThreadToken(nullptr, callerToken_.Get())) calls.RevertToSelf();
  callerToken_.Reset();
}

}  // namespace orvantis
