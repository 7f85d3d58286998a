/*
 * Hands out copies of a fixed array of VARIANTs from a moving position. Create makes an empty
 * object and then fills it, so a failure partway is undone by releasing it. Next, Skip and Reset
 * move this enumerator's position alone, while Clone starts another at the same place over the
 * same array.
 */
#include "PortEnumerator.h"

#include "VariantCopy.h"

namespace orvantis {

HRESULT PortEnumerator::Create(const VARIANT* elements, ULONG count, IEnumVARIANT** out) {
  *out = nullptr;
  ComPtr<PortEnumerator> made = TakeNew(new PortEnumerator(nullptr, 0, 0, nullptr));
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->TakeCopy(elements, count);
  if (FAILED(hr)) return hr;
  *out = made.Detach();
  return S_OK;
}

PortEnumerator::PortEnumerator(const VARIANT* elements, ULONG count, ULONG position, IEnumVARIANT* source)
    : Elements(elements), ElementCount(count), Position(position), Source(source) {}

PortEnumerator::~PortEnumerator() {
  if (OwnedCopy) {
    for (ULONG i = 0; i < ElementCount; ++i) VariantClear(&OwnedCopy[i]);
    heap::Free(OwnedCopy);
  }
}

HRESULT PortEnumerator::TakeCopy(const VARIANT* elements, ULONG count) {
  if (count == 0) return S_OK;
  // The bound keeps the byte count within a LONG, so the multiplication cannot wrap.
  if (count > MAXLONG / sizeof(VARIANT)) return E_OUTOFMEMORY;
  OwnedCopy = static_cast<VARIANT*>(heap::Allocate(count * sizeof(VARIANT)));
  if (!OwnedCopy) return E_OUTOFMEMORY;
  // All elements are emptied before the first copy can fail, since VariantClear on uninitialized
  // memory could free a stray pointer.
  for (ULONG i = 0; i < count; ++i) VariantInit(&OwnedCopy[i]);
  // From here the destructor clears all `count` elements, copied or still empty.
  Elements = OwnedCopy;
  ElementCount = count;
  for (ULONG i = 0; i < count; ++i) {
    HRESULT hr = CopyVariantInto(&OwnedCopy[i], elements[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

STDMETHODIMP PortEnumerator::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
  if (!rgVar || (celt != 1 && !pCeltFetched)) return E_POINTER;
  // Position never passes ElementCount, so this cannot wrap. With 5 elements and Position 3,
  // asking for 4 delivers 2 and returns S_FALSE.
  ULONG remaining = ElementCount - Position;
  ULONG delivered = celt < remaining ? celt : remaining;
  for (ULONG i = 0; i < delivered; ++i) {
    HRESULT hr = CopyVariantInto(&rgVar[i], Elements[Position + i]);
    if (FAILED(hr)) {
      // Position has not moved yet, so a later call starts at the same element.
      for (ULONG j = 0; j < i; ++j) VariantClear(&rgVar[j]);
      if (pCeltFetched) *pCeltFetched = 0;
      return hr;
    }
  }
  Position += delivered;
  if (pCeltFetched) *pCeltFetched = delivered;
  return delivered == celt ? S_OK : S_FALSE;
}

STDMETHODIMP PortEnumerator::Skip(ULONG celt) {
  ULONG remaining = ElementCount - Position;
  if (celt > remaining) {
    Position = ElementCount;
    return S_FALSE;
  }
  Position += celt;
  return S_OK;
}

STDMETHODIMP PortEnumerator::Reset() {
  Position = 0;
  return S_OK;
}

STDMETHODIMP PortEnumerator::Clone(IEnumVARIANT** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  // A clone of a clone holds that clone, which in turn holds the array's owner.
  ComPtr<PortEnumerator> clone = TakeNew(new PortEnumerator(Elements, ElementCount, Position, this));
  if (!clone) return E_OUTOFMEMORY;
  *ppEnum = clone.Detach();
  return S_OK;
}

}  // namespace orvantis
