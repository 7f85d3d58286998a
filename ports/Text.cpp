#include "Text.h"

namespace orvantis::text {

void Store(ScopedBstr& field, BSTR value) {
  field.Reset(value ? SysAllocString(value) : nullptr);
}

namespace {

// A field that already holds exactly this text keeps its copy: a refresh
// mostly finds the texts unchanged, and making the copy is the costly part.
void StoreCopy(ScopedBstr& field, const WCHAR* value, UINT length) {
  BSTR held = field.Get();
  if (held && SysStringLen(held) == length && memcmp(held, value, length * sizeof(WCHAR)) == 0) return;
  field.Reset(SysAllocStringLen(value, length));
}

}  // namespace

void StoreWide(ScopedBstr& field, const WCHAR* value) {
  if (!value) return field.Reset();
  StoreCopy(field, value, lstrlenW(value));
}

HRESULT CopyOut(const ScopedBstr& field, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(field.Get(), field.Length());
  return S_OK;
}

HRESULT CopyOut(const WCHAR* field, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocString(OrEmpty(field));
  return S_OK;
}

}  // namespace orvantis::text

namespace orvantis {

void SecretText::Store(BSTR value) {
  Wipe();
  text::Store(text_, value);
}

void SecretText::Wipe() {
  if (BSTR text = text_.Get()) SecureZeroMemory(text, SysStringByteLen(text));
  text_.Reset();
}

}  // namespace orvantis
