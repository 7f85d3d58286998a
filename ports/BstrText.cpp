/*
 * Copies texts into and out of BSTR fields.
 */
#include "BstrText.h"

namespace orvantis::text {

void Store(ScopedBstr& field, const WCHAR* value) {
  // The copy is made before the old text is freed, so value may point into the field.
  field.Reset(value ? SysAllocString(value) : nullptr);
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
