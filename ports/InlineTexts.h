// A fixed set of texts that never change once placed, kept in storage right
// behind their owner, so that the owner and all its texts take one allocation.
// Each text is copied with a terminating null and read back as a span. Until
// Place runs, every text reads as empty.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

#include "Text.h"

namespace orvantis {

template <UINT Count>
class InlineTexts {
public:
  // The characters that Place needs for these texts, terminators included.
  static size_t StorageChars(const TextSpan (&texts)[Count]) {
    size_t chars = 0;
    for (const TextSpan& text : texts) chars += text.length + 1;
    return chars;
  }

  // Copies the texts, in order and each followed by a null, into `storage`,
  // which holds StorageChars(texts) characters and lives as long as this.
  void Place(const TextSpan (&texts)[Count], WCHAR* storage) {
    storage_ = storage;
    for (UINT i = 0; i < Count; ++i) {
      memcpy(storage, texts[i].chars, texts[i].length * sizeof(WCHAR));
      storage[texts[i].length] = L'\0';
      storage += texts[i].length + 1;
      lengths_[i] = texts[i].length;
    }
  }

  // Text `index`, null-terminated.
  TextSpan operator[](UINT index) const {
    if (!storage_) return {L"", 0};
    const WCHAR* chars = storage_;
    for (UINT i = 0; i < index; ++i) chars += lengths_[i] + 1;
    return {chars, lengths_[index]};
  }

private:
  const WCHAR* storage_ = nullptr;
  UINT lengths_[Count] = {};
};

}  // namespace orvantis
