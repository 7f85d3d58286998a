// Texts as a port keeps them, one at a time and in groups: one byte per
// character when every character of a group of texts is below 256 (names,
// media, addresses and accounts almost always are), else two. Packing loses nothing: a packed text reads back
// exactly as it came, and it halves the memory the common texts take.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstring>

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

namespace orvantis {

// A fixed number of texts packed one after another into storage their owner
// provides: all narrow when every character of every text is below 256, else
// all wide. The group keeps their lengths and whether each is held; a text not
// held reads as empty, as a null BSTR does. Until Place runs, every text reads
// as empty.
template <UINT Count, class Length>
class PackedTexts {
  static_assert(Count <= 8, "one bit per text says whether it is held");

public:
  // Whether the texts pack narrow, and the bytes they then take.
  static bool Narrow(const PackedText (&texts)[Count]) {
    for (const PackedText& text : texts)
      if (!text::FitsNarrow(text)) return false;
    return true;
  }
  static size_t Bytes(const PackedText (&texts)[Count], bool narrow) {
    size_t bytes = 0;
    for (const PackedText& text : texts) bytes += text::PackedBytes(text.length, narrow);
    return bytes;
  }

  // Packs the texts, in order, into `storage` of Bytes(texts, narrow) bytes;
  // a text whose characters are null is held as null. Each length must fit a
  // Length.
  void Place(const PackedText (&texts)[Count], bool narrow, void* storage) {
    PackedNarrow = narrow;
    HeldBits = 0;
    for (UINT i = 0; i < Count; ++i) {
      Lengths[i] = static_cast<Length>(texts[i].length);
      if (texts[i].chars) HeldBits |= 1u << i;
    }
    // Texts that already lie packed one after another, as a refresh stages
    // them, take one copy; each copy is a call.
    if (Adjacent(texts, narrow)) {
      memcpy(storage, texts[0].chars, Bytes(texts, narrow));
      return;
    }
    BYTE* next = static_cast<BYTE*>(storage);
    for (const PackedText& text : texts) next = text::Pack(text, narrow, next);
  }

  // Every text empty and not held.
  void Clear() { *this = PackedTexts(); }

  // Text `index` in `storage`, the storage that Place was given last.
  PackedText At(UINT index, const void* storage) const {
    const BYTE* chars = static_cast<const BYTE*>(storage);
    const size_t width = PackedNarrow ? 1 : sizeof(WCHAR);
    for (UINT i = 0; i < index; ++i) chars += Lengths[i] * width;
    return {chars, Lengths[index], PackedNarrow};
  }
  bool Held(UINT index) const { return (HeldBits >> index) & 1; }

private:
  static bool Adjacent(const PackedText (&texts)[Count], bool narrow) {
    for (UINT i = 0; i < Count; ++i) {
      if (!texts[i].chars || texts[i].narrow != narrow) return false;
      if (i + 1 < Count && static_cast<const BYTE*>(texts[i].chars) + text::PackedBytes(texts[i].length, narrow) !=
                               texts[i + 1].chars)
        return false;
    }
    return true;
  }

  Length Lengths[Count] = {};
  BYTE HeldBits = 0;
  bool PackedNarrow = false;
};

}  // namespace orvantis
