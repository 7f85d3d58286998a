// A fixed number of texts packed one after another into storage their owner
// provides (PackedText.h): all narrow when every character of every text is
// below 256, else all wide. The group keeps their lengths and whether each is
// held; a text not held reads as empty, as a null BSTR does. Until Place runs,
// every text reads as empty.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

#include "PackedText.h"

namespace orvantis {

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
    narrow_ = narrow;
    held_ = 0;
    for (UINT i = 0; i < Count; ++i) {
      lengths_[i] = static_cast<Length>(texts[i].length);
      if (texts[i].chars) held_ |= 1u << i;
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
    const size_t width = narrow_ ? 1 : sizeof(WCHAR);
    for (UINT i = 0; i < index; ++i) chars += lengths_[i] * width;
    return {chars, lengths_[index], narrow_};
  }
  bool Held(UINT index) const { return (held_ >> index) & 1; }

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

  Length lengths_[Count] = {};
  BYTE held_ = 0;
  bool narrow_ = false;
};

}  // namespace orvantis
