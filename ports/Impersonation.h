// The end of an administrative call's impersonation bracket: the call opens it
// with ImpersonateUser, and RevertToSelf runs when the call returns if, and only
// if, the impersonation took.
#pragma once

#include "platform/Security.h"

namespace orvantis {

class ImpersonationBracket {
public:
  explicit ImpersonationBracket(bool impersonating) : impersonating_(impersonating) {}
  ~ImpersonationBracket() {
    if (impersonating_) Security().RevertToSelf();
  }
  ImpersonationBracket(const ImpersonationBracket&) = delete;
  ImpersonationBracket& operator=(const ImpersonationBracket&) = delete;

private:
  bool impersonating_;
};

}  // namespace orvantis
