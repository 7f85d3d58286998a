// Owns a VARIANT; clears it with VariantClear. The tests and the benchmarks
// receive VARIANTs from the objects' calls; the product hands its own out and
// keeps none, so this owner lives here rather than among the platform's.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace orvantis {

class ScopedVariant {
public:
  ScopedVariant() { VariantInit(&Value); }
  ~ScopedVariant() { VariantClear(&Value); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  VARIANT* Get() { return &Value; }
  const VARIANT* Get() const { return &Value; }
  VARTYPE Type() const { return V_VT(&Value); }
  void Reset() { VariantClear(&Value); }
  // Like every owner's: clears what it holds, then gives the address.
  VARIANT* Receive() { Reset(); return &Value; }
  // Hands the value to *out, which must be uninitialised or empty.
  void Detach(VARIANT* out) { *out = Value; VariantInit(&Value); }

private:
  VARIANT Value;
};

}  // namespace orvantis
