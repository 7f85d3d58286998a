/*
 * Expands the text in one pass from left to right, appending plain stretches and replacement
 * values in turn. Inserted values are not scanned again, so a percent sign inside one stays as it
 * is. After a failure `out` may hold part of the result.
 */
#include "ScriptReplacements.h"

#include "RegistrarSteps.h"

namespace orvantis::registrar {
namespace {

// The caller must have checked the name's length against kMaxReplacementName. The name is copied
// because the comparison needs a null at its end; the first match wins.
const WCHAR* FindValue(const WCHAR* name, size_t nameLength, const Replacement* replacements,
                       size_t count) {
  WCHAR key[kMaxReplacementName + 1];
  for (size_t i = 0; i < nameLength; ++i) key[i] = name[i];
  key[nameLength] = L'\0';
  for (size_t i = 0; i < count; ++i)
    if (lstrcmpiW(key, replacements[i].name) == 0) return replacements[i].value;
  return nullptr;
}

}  // namespace

HRESULT ExpandReplacements(const WCHAR* text, size_t length, const Replacement* replacements,
                           size_t replacementCount, TextBuffer* out) {
  size_t end = 0;
  while (end < length && text[end]) ++end;
  steps::Add(steps::Step::Characters, end);
  if (!out->Reserve(end)) return E_OUTOFMEMORY;

  size_t copied = 0;  // start of the plain text not yet copied
  size_t at = 0;
  while (at < end) {
    if (text[at] != L'%') { ++at; continue; }
    // For `a%X%b` this copies `a`, the value of X follows, both positions move to 4, and the final
    // append adds `b`.
    if (!out->Append(text + copied, at - copied)) return E_OUTOFMEMORY;

    size_t close = at + 1;
    while (close < end && text[close] != L'%') ++close;
    if (close == end) return DISP_E_EXCEPTION;

    size_t nameLength = close - at - 1;
    bool appended;
    if (nameLength == 0) {
      appended = out->Append(L'%');
    } else {
      if (nameLength > kMaxReplacementName) return E_FAIL;
      const WCHAR* value = FindValue(text + at + 1, nameLength, replacements, replacementCount);
      if (!value) return DISP_E_EXCEPTION;
      appended = out->Append(value, lstrlenW(value));
    }
    if (!appended) return E_OUTOFMEMORY;
    at = copied = close + 1;
  }
  return out->Append(text + copied, end - copied) ? S_OK : E_OUTOFMEMORY;
}

}  // namespace orvantis::registrar
