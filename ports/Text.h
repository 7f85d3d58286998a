// The text rules shared by every BSTR field: a setter keeps a copy up to the
// first null character (null stays null); a getter hands out a copy of the whole
// field, empty for null. A copy that cannot be allocated is null; the call
// still succeeds.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "platform/Owners.h"

namespace orvantis::text {

// Stores a copy of `value` up to its first null character.
void Store(ScopedBstr& field, BSTR value);
// Stores a copy of a null-terminated platform text.
void StoreWide(ScopedBstr& field, const WCHAR* value);
// Getter: E_POINTER for a null out-pointer, else a new copy of the field.
HRESULT CopyOut(const ScopedBstr& field, BSTR* out);
// Replaces the field's text, wiping the old characters first (for secrets).
void StoreSecret(ScopedBstr& field, BSTR value);
void Wipe(ScopedBstr& field);

}  // namespace orvantis::text
