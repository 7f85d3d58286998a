// The rules of the texts kept as BSTRs (the server object's fields): a setter keeps a copy up to the
// first null character (null stays null); a getter hands out a copy of the whole
// field, empty for null. A copy that cannot be allocated is null; the call
// still succeeds.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "platform/Owners.h"

namespace orvantis::text {

// Stores a copy of `value` up to its first null character.
void Store(ScopedBstr& field, const WCHAR* value);
// Getters: E_POINTER for a null out-pointer, else a new copy of the field;
// an empty text for a null one.
HRESULT CopyOut(const ScopedBstr& field, BSTR* out);
HRESULT CopyOut(const WCHAR* field, BSTR* out);

// The text for comparisons: a null field reads as empty.
inline const WCHAR* OrEmpty(const WCHAR* value) { return value ? value : L""; }

}  // namespace orvantis::text

namespace orvantis {

// A text that must not linger in memory: its characters are wiped before the
// copy is replaced or freed.
class SecretText {
public:
  SecretText() = default;
  ~SecretText() { Wipe(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  BSTR Get() const { return Value.Get(); }
  void Store(BSTR value);

private:
  void Wipe();
  ScopedBstr Value;
};

}  // namespace orvantis
