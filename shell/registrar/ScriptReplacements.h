// The replacement step that runs over a registry script's text before it is
// parsed: %NAME% becomes the value defined for NAME, %% becomes %.
#pragma once

#include <windows.h>
#include <cstddef>

#include "TextBuffer.h"

namespace orvantis::registrar {

struct Replacement {
  const WCHAR* name;   // looked up without regard to case
  const WCHAR* value;  // inserted as it is
};

// The longest name between two percent signs.
constexpr size_t kMaxReplacementName = 31;

// Copies `text` (up to `length` characters or its first null, whichever comes
// first) into `out` with every %NAME% replaced.
// E_FAIL: a name longer than kMaxReplacementName.
// DISP_E_EXCEPTION: an undefined name, or a percent sign without its partner.
// E_OUTOFMEMORY: no memory for the result.
HRESULT ExpandReplacements(const WCHAR* text, size_t length, const Replacement* replacements,
                           size_t replacementCount, TextBuffer* out);

}  // namespace orvantis::registrar
