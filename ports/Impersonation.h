// An administrative call's impersonation bracket. It opens when the call
// impersonates its alternate account and closes when the call returns. A
// thread that was impersonating already (a service acting for its client)
// gets its own token back; a thread that was not reverts to the process's
// identity. Either way the thread never leaves the call as the alternate account.
#pragma once

#include "platform/Security.h"

namespace orvantis {

class ImpersonationBracket {
public:
  ImpersonationBracket() = default;
  ImpersonationBracket(ImpersonationBracket&& other) noexcept
      : Impersonating(other.Impersonating), CallerToken(static_cast<ScopedToken&&>(other.CallerToken)) {
    other.Impersonating = false;
  }
  ~ImpersonationBracket() { Close(); }
  ImpersonationBracket(const ImpersonationBracket&) = delete;
  ImpersonationBracket& operator=(const ImpersonationBracket&) = delete;

  // Keeps the thread's own token, if it has one, then impersonates `token`.
  // False when either step failed: the thread is as it was and its last error
  // tells why.
  bool Open(HANDLE token);

private:
  void Close();

  bool Impersonating = false;
  ScopedToken CallerToken;  // null when the thread had no token of its own
};

}  // namespace orvantis
