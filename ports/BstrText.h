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
