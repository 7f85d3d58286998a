// Copies a VARIANT into storage whose content is ignored: the destination is
// initialised first, never cleared, as out-parameters demand.
#pragma once

#include <oleauto.h>

namespace orvantis {

inline HRESULT CopyVariantInto(VARIANT* to, const VARIANT& from) {
  VariantInit(to);
  // The platform's declaration takes a mutable source; the copy never writes it.
  return VariantCopy(to, const_cast<VARIANT*>(&from));
}

}  // namespace orvantis
