#include "Impersonation.h"

namespace orvantis {

bool ImpersonationBracket::Open(HANDLE token) {
  SecurityCalls& calls = Security();
  // Opened as self: the thread's current identity may not be allowed to open
  // its own token. A token that exists but cannot be kept could not be put
  // back, so the call then goes on without impersonating.
  if (!calls.OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, CallerToken.Receive())) {
    CallerToken.Forget();
    if (GetLastError() != ERROR_NO_TOKEN) return false;
  }
  if (!calls.ImpersonateLoggedOnUser(token)) {
    CallerToken.Reset();  // keeps the last error
    return false;
  }
  Impersonating = true;
  return true;
}

void ImpersonationBracket::Close() {
  if (!Impersonating) return;
  Impersonating = false;
  SecurityCalls& calls = Security();
  // When the caller's token cannot be put back, the process's identity is the
  // safe fallback: never the alternate account.
  if (!CallerToken.Get() || !calls.SetThreadToken(nullptr, CallerToken.Get())) calls.RevertToSelf();
  CallerToken.Reset();
}

}  // namespace orvantis
