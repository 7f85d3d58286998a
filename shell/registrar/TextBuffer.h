// A growable, always null-terminated UTF-16 text on the module heap.
#pragma once

#include <windows.h>
#include <cstddef>

namespace orvantis::registrar {

class TextBuffer {
public:
  TextBuffer() = default;
  ~TextBuffer();
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Each returns false, leaving the text as it was, when memory runs out.
  bool Append(const WCHAR* text, size_t length);
  bool Append(WCHAR c) { return Append(&c, 1); }
  bool Reserve(size_t length);

  // Never null: an empty buffer reads as "".
  const WCHAR* Data() const { return Chars ? Chars : L""; }
  WCHAR* MutableData() { return Chars; }
  size_t Length() const { return UsedLength; }
  // After writing into MutableData() (at most the reserved length).
  void SetLength(size_t length);

private:
  WCHAR* Chars = nullptr;
  size_t UsedLength = 0;
  size_t Capacity = 0;  // characters, the terminator not included
};

}  // namespace orvantis::registrar
