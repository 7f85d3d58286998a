// VARIANT arguments for the tests' calls: values that own nothing, so that
// nothing needs clearing after the call.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace orvantis::testing {

// A VT_I4 argument: a port number, a count.
inline VARIANT LongVariant(LONG n) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}

}  // namespace orvantis::testing
