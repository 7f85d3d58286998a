/*
 * Moves texts between two-byte characters and a packed form of one or two bytes each. The width is
 * settled before packing, from the or of the characters; Pack relies on that choice, and Unpack
 * widens again on reading.
 */
#include "PackedText.h"

#include <cstring>

namespace orvantis::text {

UINT BoundedLength(const WCHAR* value, UINT capacity, WCHAR& allChars) {
  WCHAR all = 0;
  UINT length = 0;
  // The or keeps every bit set in any character: 0x41 and 0x142 give 0x143, which is not below
  // 0x100.
  for (; length < capacity && value[length]; ++length) all |= value[length];
  allChars |= all;
  return length;
}

bool FitsNarrow(PackedText text) {
  if (text.narrow) return true;
  const WCHAR* chars = static_cast<const WCHAR*>(text.chars);
  WCHAR all = 0;
  for (UINT i = 0; i < text.length; ++i) all |= chars[i];
  return all < 0x100;
}

BYTE* Pack(PackedText text, bool narrow, BYTE* storage) {
  // An empty text may carry null characters, which must not reach memcpy.
  if (text.length == 0) return storage;
  if (text.narrow == narrow) {
    size_t bytes = PackedBytes(text.length, narrow);
    memcpy(storage, text.chars, bytes);
    return storage + bytes;
  }
  if (!narrow) {
    Unpack(text, text.length, reinterpret_cast<WCHAR*>(storage));
    return storage + PackedBytes(text.length, false);
  }
  const WCHAR* chars = static_cast<const WCHAR*>(text.chars);
  for (UINT i = 0; i < text.length; ++i) storage[i] = static_cast<BYTE>(chars[i]);
  return storage + text.length;
}

void Unpack(PackedText text, UINT length, WCHAR* to) {
  if (length == 0) return;
  if (!text.narrow) {
    memcpy(to, text.chars, length * sizeof(WCHAR));
    return;
  }
  const BYTE* chars = static_cast<const BYTE*>(text.chars);
  for (UINT i = 0; i < length; ++i) to[i] = chars[i];
}

HRESULT CopyOut(PackedText text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(nullptr, text.length);
  // The allocation already ends in a null. A null text of length 0 comes out as an empty BSTR.
  if (*out) Unpack(text, text.length, *out);
  return S_OK;
}

}  // namespace orvantis::text
