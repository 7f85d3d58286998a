// Texts as a port keeps them: one byte per character when every character of
// a group of texts is below 256 (names, media, addresses and accounts almost
// always are), else two. Packing loses nothing: a packed text reads back
// exactly as it came, and it halves the memory the common texts take.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>

namespace orvantis {

// A text that is not a BSTR: its characters, one byte each when narrow, and
// their number; null characters for a null text. No null character need
// follow them.
struct PackedText {
  const void* chars;
  UINT length;
  bool narrow;
};

// A packed text widened into a buffer of its own and null-terminated, for the
// platform's comparisons; at most N characters.
template <UINT N>
struct TerminatedText {
  WCHAR chars[N + 1];
  UINT length;
};

}  // namespace orvantis

namespace orvantis::text {

// The length of a platform record's text field up to its first null
// character, never past the field even when the null is missing; or-s the
// characters it passes into `allChars` (below 256 when all are).
UINT BoundedLength(const WCHAR* value, UINT capacity, WCHAR& allChars);
// A platform record's text field up to its first null character and at most
// the field's size, its characters or-ed into `allChars`.
template <UINT N>
PackedText RecordText(const WCHAR (&value)[N], WCHAR& allChars) {
  return {value, BoundedLength(value, N, allChars), false};
}

// Whether every character of the text is below 256.
bool FitsNarrow(PackedText text);
// The bytes a text of `length` characters takes packed.
inline size_t PackedBytes(UINT length, bool narrow) { return length * (narrow ? 1 : sizeof(WCHAR)); }
// Packs the text into `storage`, which holds PackedBytes(text.length, narrow);
// gives the byte that follows it. A text packed narrow must fit (FitsNarrow).
BYTE* Pack(PackedText text, bool narrow, BYTE* storage);
// Widens the first `length` characters of a packed text into `to`.
void Unpack(PackedText text, UINT length, WCHAR* to);

template <UINT N>
TerminatedText<N> Terminated(PackedText text) {
  TerminatedText<N> terminated;
  terminated.length = text.length < N ? text.length : N;
  Unpack(text, terminated.length, terminated.chars);
  terminated.chars[terminated.length] = L'\0';
  return terminated;
}

// A getter: E_POINTER for a null out-pointer, else a new copy of the whole
// text (null when the copy cannot be allocated; the call still succeeds).
HRESULT CopyOut(PackedText text, BSTR* out);

}  // namespace orvantis::text
