#include "TextBuffer.h"

#include "RegistrarSteps.h"
#include "shell/com/ModuleHeap.h"

namespace orvantis::registrar {

TextBuffer::~TextBuffer() { heap::Free(text_); }

bool TextBuffer::Reserve(size_t length) {
  if (length <= capacity_ && text_) return true;
  if (length >= (static_cast<size_t>(-1) / sizeof(WCHAR)) / 2) return false;
  size_t capacity = capacity_ ? capacity_ : 64;
  while (capacity < length) capacity *= 2;
  auto* grown = static_cast<WCHAR*>(heap::Reallocate(text_, (capacity + 1) * sizeof(WCHAR)));
  if (!grown) return false;
  steps::Add(steps::Step::Characters, length_);  // what the reallocation may move
  text_ = grown;
  capacity_ = capacity;
  text_[length_] = L'\0';
  return true;
}

bool TextBuffer::Append(const WCHAR* text, size_t length) {
  if (length > static_cast<size_t>(-1) / 4 - length_) return false;
  if (!Reserve(length_ + length)) return false;
  for (size_t i = 0; i < length; ++i) text_[length_ + i] = text[i];
  steps::Add(steps::Step::Characters, length);
  length_ += length;
  text_[length_] = L'\0';
  return true;
}

void TextBuffer::SetLength(size_t length) {
  if (!text_ || length > capacity_) return;
  length_ = length;
  text_[length_] = L'\0';
}

}  // namespace orvantis::registrar
