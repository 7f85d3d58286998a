/*
 * Keeps text in one heap block that grows by doubling, with a null written after the last used
 * character; Append calls Reserve before it copies.
 */
#include "TextBuffer.h"

#include "RegistrarSteps.h"
#include "shell/com/ModuleHeap.h"

namespace orvantis::registrar {

TextBuffer::~TextBuffer() { heap::Free(Chars); }

bool TextBuffer::Reserve(size_t length) {
  if (length <= Capacity && Chars) return true;
  // This bound keeps both the doubling and the byte count, terminator included, from overflowing.
  if (length >= (static_cast<size_t>(-1) / sizeof(WCHAR)) / 2) return false;
  // A first request for 100 characters goes from 64 to 128 and allocates room for 129.
  size_t capacity = Capacity ? Capacity : 64;
  while (capacity < length) capacity *= 2;
  auto* grown = static_cast<WCHAR*>(heap::Reallocate(Chars, (capacity + 1) * sizeof(WCHAR)));
  if (!grown) return false;
  steps::Add(steps::Step::Characters, UsedLength);  // what the reallocation may move
  Chars = grown;
  Capacity = capacity;
  Chars[UsedLength] = L'\0';
  return true;
}

bool TextBuffer::Append(const WCHAR* text, size_t length) {
  // Comparing against the remaining room avoids adding first, since the sum could wrap round.
  if (length > static_cast<size_t>(-1) / 4 - UsedLength) return false;
  if (!Reserve(UsedLength + length)) return false;
  for (size_t i = 0; i < length; ++i) Chars[UsedLength + i] = text[i];
  steps::Add(steps::Step::Characters, length);
  UsedLength += length;
  Chars[UsedLength] = L'\0';
  return true;
}

void TextBuffer::SetLength(size_t length) {
  if (!Chars || length > Capacity) return;
  UsedLength = length;
  Chars[UsedLength] = L'\0';
}

}  // namespace orvantis::registrar
