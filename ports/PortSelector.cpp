#include "PortSelector.h"

#include "RASPort.h"
#include "BstrText.h"

namespace orvantis {
namespace {

// A by-value view of the selector: by-reference selectors are followed one
// level. The view borrows what it shows and owns nothing. False for a null
// reference.
bool ValueOf(const VARIANT& selector, VARIANT& value) {
  VARTYPE type = V_VT(&selector);
  if (!(type & VT_BYREF)) {
    value = selector;
    return true;
  }
  if (!V_BYREF(&selector)) return false;
  VariantInit(&value);
  switch (type & ~VT_BYREF) {
    case VT_VARIANT: value = *V_VARIANTREF(&selector); return true;
    case VT_I4: V_I4(&value) = *V_I4REF(&selector); break;
    case VT_I2: V_I2(&value) = *V_I2REF(&selector); break;
    case VT_R4: V_R4(&value) = *V_R4REF(&selector); break;
    case VT_R8: V_R8(&value) = *V_R8REF(&selector); break;
    case VT_UI1: V_UI1(&value) = *V_UI1REF(&selector); break;
    case VT_BSTR: V_BSTR(&value) = *V_BSTRREF(&selector); break;
    default: return false;  // no type the table takes
  }
  V_VT(&value) = type & ~VT_BYREF;
  return true;
}

// A number of another numeric type, converted to a 32-bit integer; 0 when
// the conversion fails.
LONG ConvertedNumber(const VARIANT& value) {
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_I4))) return 0;
  return V_I4(&converted);
}

// The 0-based position of the first port named `name` without regard to case; -1 for none.
LONG FindPortByName(const PortList& ports, LPCWSTR name) {
  for (LONG i = 0; i < ports.Size(); ++i) {
    if (lstrcmpiW(ports.At(i).Name().chars, name) == 0) return i;
  }
  return -1;
}

}  // namespace

LONG ResolveSelector(const PortList& ports, const VARIANT& selector) {
  VARIANT value;
  if (!ValueOf(selector, value)) return 0;
  switch (V_VT(&value)) {
    case VT_I4: return V_I4(&value);
    case VT_I2:
    case VT_R4:
    case VT_R8:
    case VT_UI1: return ConvertedNumber(value);
    case VT_BSTR: return FindPortByName(ports, text::OrEmpty(V_BSTR(&value))) + 1;
    default: return 0;
  }
}

}  // namespace orvantis
