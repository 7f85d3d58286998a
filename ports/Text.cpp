#include "Text.h"

namespace orvantis::text {

void Store(ScopedBstr& field, BSTR value) {
  field.Reset(value ? SysAllocString(value) : nullptr);
}

void StoreWide(ScopedBstr& field, const WCHAR* value) { field.Reset(SysAllocString(value)); }

HRESULT CopyOut(const ScopedBstr& field, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(field.Get(), field.Length());
  return S_OK;
}

void Wipe(ScopedBstr& field) {
  if (BSTR text = field.Get()) SecureZeroMemory(text, SysStringByteLen(text));
  field.Reset();
}

void StoreSecret(ScopedBstr& field, BSTR value) {
  Wipe(field);
  Store(field, value);
}

}  // namespace orvantis::text

