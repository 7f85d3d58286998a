#include "PortEnumerator.h"

#include "VariantCopy.h"

namespace orvantis {

HRESULT PortEnumerator::Create(const VARIANT* elements, ULONG count, IEnumVARIANT** out) {
  *out = nullptr;
  auto* made = new PortEnumerator(nullptr, 0, 0, nullptr);
  if (!made) return E_OUTOFMEMORY;
  made->AddRef();
  HRESULT hr = made->TakeCopy(elements, count);
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  *out = made;
  return S_OK;
}

PortEnumerator::PortEnumerator(const VARIANT* elements, ULONG count, ULONG position, IEnumVARIANT* source)
    : elements_(elements), count_(count), position_(position), source_(source) {}

PortEnumerator::~PortEnumerator() {
  if (copy_) {
    for (ULONG i = 0; i < count_; ++i) VariantClear(&copy_[i]);
    heap::Free(copy_);
  }
}

HRESULT PortEnumerator::TakeCopy(const VARIANT* elements, ULONG count) {
  if (count == 0) return S_OK;
  if (count > MAXLONG / sizeof(VARIANT)) return E_OUTOFMEMORY;
  copy_ = static_cast<VARIANT*>(heap::Allocate(count * sizeof(VARIANT)));
  if (!copy_) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < count; ++i) VariantInit(&copy_[i]);
  // From here the destructor clears all `count` elements, copied or still empty.
  elements_ = copy_;
  count_ = count;
  for (ULONG i = 0; i < count; ++i) {
    HRESULT hr = CopyVariantInto(&copy_[i], elements[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

STDMETHODIMP PortEnumerator::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
  if (!rgVar || (celt != 1 && !pCeltFetched)) return E_POINTER;
  ULONG remaining = count_ - position_;
  ULONG delivered = celt < remaining ? celt : remaining;
  for (ULONG i = 0; i < delivered; ++i) {
    HRESULT hr = CopyVariantInto(&rgVar[i], elements_[position_ + i]);
    if (FAILED(hr)) {
      for (ULONG j = 0; j < i; ++j) VariantClear(&rgVar[j]);
      if (pCeltFetched) *pCeltFetched = 0;
      return hr;
    }
  }
  position_ += delivered;
  if (pCeltFetched) *pCeltFetched = delivered;
  return delivered == celt ? S_OK : S_FALSE;
}

STDMETHODIMP PortEnumerator::Skip(ULONG celt) {
  ULONG remaining = count_ - position_;
  if (celt > remaining) {
    position_ = count_;
    return S_FALSE;
  }
  position_ += celt;
  return S_OK;
}

STDMETHODIMP PortEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

STDMETHODIMP PortEnumerator::Clone(IEnumVARIANT** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  auto* clone = new PortEnumerator(elements_, count_, position_, this);
  if (!clone) return E_OUTOFMEMORY;
  clone->AddRef();
  *ppEnum = clone;
  return S_OK;
}

}  // namespace orvantis
