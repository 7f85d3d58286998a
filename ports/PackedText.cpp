#include "PackedText.h"

#include <cstring>

namespace orvantis::text {

bool FitsNarrow(TextSpan text) {
  WCHAR wide = 0;
  for (UINT i = 0; i < text.length; ++i) wide |= text.chars[i];
  return wide < 0x100;
}

BYTE* Pack(TextSpan text, bool narrow, BYTE* storage) {
  if (text.length == 0) return storage;
  if (!narrow) {
    memcpy(storage, text.chars, text.length * sizeof(WCHAR));
    return storage + text.length * sizeof(WCHAR);
  }
  for (UINT i = 0; i < text.length; ++i) storage[i] = static_cast<BYTE>(text.chars[i]);
  return storage + text.length;
}

void Unpack(PackedText text, UINT length, WCHAR* to) {
  if (length == 0) return;
  if (!text.narrow) {
    memcpy(to, text.chars, length * sizeof(WCHAR));
    return;
  }
  const BYTE* narrow = static_cast<const BYTE*>(text.chars);
  for (UINT i = 0; i < length; ++i) to[i] = narrow[i];
}

HRESULT CopyOut(PackedText text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(nullptr, text.length);
  if (*out) Unpack(text, text.length, *out);
  return S_OK;
}

}  // namespace orvantis::text
