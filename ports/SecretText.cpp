/*
 * Replaces and erases a held text, using SecureZeroMemory because a compiler may drop a plain
 * memset before a free.
 */
#include "SecretText.h"

#include "BstrText.h"

namespace orvantis {

void SecretText::Store(BSTR value) {
  Wipe();
  text::Store(Value, value);
}

void SecretText::Wipe() {
  if (BSTR text = Value.Get()) SecureZeroMemory(text, SysStringByteLen(text));
  Value.Reset();
}

}  // namespace orvantis
