// A for-each enumerator over a snapshot of the port list: the first enumerator
// takes its own copy of the elements (a reference on every port), and its
// clones read that same copy while keeping the enumerator they came from
// alive. The copy goes when the last enumerator sharing it is released. Every
// enumerator holds one lock on the module while it lives.
#pragma once

#include <oaidl.h>

#include "platform/Owners.h"
#include "shell/com/ComObject.h"

namespace orvantis {

class PortEnumerator : public ComObject<ApartmentCount, IEnumVARIANT, &IID_IEnumVARIANT> {
public:
  // Makes an enumerator over a copy of `count` elements; E_OUTOFMEMORY, or the
  // failure of copying an element, leaves *out null.
  static HRESULT Create(const VARIANT* elements, ULONG count, IEnumVARIANT** out);

  // IEnumVARIANT
  STDMETHODIMP Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  STDMETHODIMP Skip(ULONG celt) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumVARIANT** ppEnum) override;

private:
  PortEnumerator(const VARIANT* elements, ULONG count, ULONG position, IEnumVARIANT* source);
  ~PortEnumerator() override;
  HRESULT TakeCopy(const VARIANT* elements, ULONG count);

  VARIANT* OwnedCopy = nullptr;  // the elements this enumerator owns; null in a clone
  const VARIANT* Elements;  // the elements it yields: its own copy or its source's
  ULONG ElementCount;
  ULONG Position;
  ComPtr<IEnumVARIANT> Source;  // the enumerator whose copy a clone reads
};

}  // namespace orvantis
