// A text that must not linger in memory (the alternate account's password):
// its characters are wiped before the copy is replaced or freed.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "platform/Owners.h"

namespace orvantis {

class SecretText {
public:
  SecretText() = default;
  ~SecretText() { Wipe(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  BSTR Get() const { return Value.Get(); }
  // Keeps a copy up to the first null character, as the other text fields do.
  void Store(BSTR value);

private:
  void Wipe();
  ScopedBstr Value;
};

}  // namespace orvantis
