// Every selector type through Invoke: Item, HangUpPort and ResetPort with each
// base type of a VARIANT, plain, by reference, as an array and as a reference
// to an array, each holding the number 2 (or the name of port 2) where its type
// can; by-reference selectors with a null pointer; and a reference to a variant
// for every one of those as the variant referred to.
#include <cstdio>
#include <memory>

#include "ReliabilityTest.h"

namespace orvantis::testing {
namespace {

// Port 2 is named "B".
const char kPorts[] =
    "server local\n"
    "port A condition=5\n  connection user=alice\n"
    "port B condition=5\n  connection user=bob\n"
    "port C condition=3\n";

constexpr LONG kSelected = 2;

// A record of one LONG, so that VT_RECORD selectors carry a real record. One
// static instance; reference counts do not matter.
class LongRecord : public IRecordInfo {
public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IRecordInfo) return *out = nullptr, E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP RecordInit(PVOID record) override { return *static_cast<LONG*>(record) = 0, S_OK; }
  STDMETHODIMP RecordClear(PVOID record) override { return RecordInit(record); }
  STDMETHODIMP RecordCopy(PVOID from, PVOID to) override {
    *static_cast<LONG*>(to) = *static_cast<LONG*>(from);
    return S_OK;
  }
  STDMETHODIMP GetGuid(GUID* guid) override { return *guid = kGuid, S_OK; }
  STDMETHODIMP GetName(BSTR* name) override { return *name = SysAllocString(L"LongRecord"), S_OK; }
  STDMETHODIMP GetSize(ULONG* size) override { return *size = sizeof(LONG), S_OK; }
  STDMETHODIMP GetTypeInfo(ITypeInfo** info) override { return *info = nullptr, E_NOTIMPL; }
  STDMETHODIMP GetField(PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetFieldNoCopy(PVOID, LPCOLESTR, VARIANT*, PVOID*) override { return E_NOTIMPL; }
  STDMETHODIMP PutField(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP PutFieldNoCopy(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetFieldNames(ULONG*, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP_(BOOL) IsMatchingType(IRecordInfo* other) override { return other == this; }
  STDMETHODIMP_(PVOID) RecordCreate() override { return CoTaskMemAlloc(sizeof(LONG)); }
  STDMETHODIMP RecordCreateCopy(PVOID from, PVOID* to) override {
    *to = RecordCreate();
    return *to ? RecordCopy(from, *to) : E_OUTOFMEMORY;
  }
  STDMETHODIMP RecordDestroy(PVOID record) override { return CoTaskMemFree(record), S_OK; }

private:
  static constexpr GUID kGuid = {
      0x6c0e1d2a, 0x5b1f, 0x4a3e, {0x9d, 0x41, 0x27, 0x0b, 0x8e, 0x52, 0x13, 0x77}};
};

LongRecord g_record;

// Every type a VARIANT can hold as its base type.
const VARTYPE kBaseTypes[] = {
    VT_EMPTY, VT_NULL,     VT_I2,    VT_I4,   VT_R4,      VT_R8,      VT_CY,      VT_DATE,
    VT_BSTR,  VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN, VT_DECIMAL, VT_I1,
    VT_UI1,   VT_UI2,      VT_UI4,   VT_I8,   VT_UI8,     VT_INT,     VT_UINT,    VT_RECORD,
};
const VARTYPE kFlagSets[] = {0, VT_BYREF, VT_ARRAY, VT_BYREF | VT_ARRAY};

// The types the selector table reads as a port number or name.
bool Selects(VARTYPE base) {
  switch (base) {
    case VT_I4:
    case VT_I2:
    case VT_R4:
    case VT_R8:
    case VT_UI1:
    case VT_BSTR: return true;
    default: return false;
  }
}

// A by-value variant of `base` holding the payload: the number 2 where the type
// has numbers, the name of port 2 for texts, a port object for interfaces, a
// record holding 2. VT_VARIANT has no by-value form: it stays VT_EMPTY.
void FillValue(VARTYPE base, VARIANT& v, IDispatch* object, LONG* record) {
  VariantInit(&v);
  switch (base) {
    case VT_I2: V_I2(&v) = kSelected; break;
    case VT_I4: V_I4(&v) = kSelected; break;
    case VT_R4: V_R4(&v) = kSelected; break;
    case VT_R8: V_R8(&v) = kSelected; break;
    case VT_CY: V_CY(&v).int64 = kSelected * 10000; break;
    case VT_DATE: V_DATE(&v) = kSelected; break;
    case VT_BSTR: V_BSTR(&v) = SysAllocString(L"B"); break;
    case VT_DISPATCH:
      object->AddRef();
      V_DISPATCH(&v) = object;
      break;
    case VT_UNKNOWN:
      object->AddRef();
      V_UNKNOWN(&v) = object;
      break;
    case VT_ERROR: V_ERROR(&v) = kSelected; break;
    case VT_BOOL: V_BOOL(&v) = VARIANT_TRUE; break;
    case VT_DECIMAL: VarDecFromI4(kSelected, &V_DECIMAL(&v)); break;
    case VT_I1: V_I1(&v) = kSelected; break;
    case VT_UI1: V_UI1(&v) = kSelected; break;
    case VT_UI2: V_UI2(&v) = kSelected; break;
    case VT_UI4: V_UI4(&v) = kSelected; break;
    case VT_I8: V_I8(&v) = kSelected; break;
    case VT_UI8: V_UI8(&v) = kSelected; break;
    case VT_INT: V_INT(&v) = kSelected; break;
    case VT_UINT: V_UINT(&v) = kSelected; break;
    case VT_RECORD:
      *record = kSelected;
      V_RECORD(&v) = record;
      V_RECORDINFO(&v) = &g_record;
      break;
    case VT_VARIANT: return;
  }
  V_VT(&v) = base;
}

// One selector of one type with its payload, owning everything it holds. A
// by-reference selector points into the selector's own storage; `referred`,
// when given, is the variant a VT_BYREF | VT_VARIANT selector points at.
class TypedSelector {
public:
  TypedSelector(VARTYPE type, IDispatch* object, const VARIANT* referred = nullptr,
                bool nullReference = false)
      : type_(type) {
    VARTYPE base = type & VT_TYPEMASK;
    FillValue(base, value_, object, &record_);
    if (base == VT_VARIANT) V_I4(&inner_) = kSelected, V_VT(&inner_) = VT_I4;
    if (type & VT_ARRAY) {
      array_ = base == VT_RECORD ? SafeArrayCreateVectorEx(VT_RECORD, 0, 1, &g_record)
                                 : SafeArrayCreateVector(base, 0, 1);  // none for EMPTY and NULL
      if (array_) {
        LONG index = 0;
        SafeArrayPutElement(array_, &index, ElementOf(base));
      }
    }
    selector_ = value_;
    V_VT(&selector_) = type;
    if (type & VT_ARRAY) V_ARRAY(&selector_) = array_;
    if (type & VT_BYREF) {
      V_BYREF(&selector_) = nullReference ? nullptr : Referred(base, referred);
      if (base == VT_RECORD && !(type & VT_ARRAY)) V_RECORDINFO(&selector_) = &g_record;
    }
    answer_ = Answer(referred, nullReference);
  }
  ~TypedSelector() {
    if (array_) SafeArrayDestroy(array_);
    if ((type_ & VT_TYPEMASK) != VT_RECORD) VariantClear(&value_);  // the record is our own storage
  }
  TypedSelector(const TypedSelector&) = delete;
  TypedSelector& operator=(const TypedSelector&) = delete;

  const VARIANT& Get() const { return selector_; }
  VARTYPE Type() const { return type_; }
  // The port number the selector table gives for this selector.
  LONG Answer() const { return answer_; }

private:
  // What a by-reference selector of `base` points at.
  void* Referred(VARTYPE base, const VARIANT* referred) {
    if (type_ & VT_ARRAY) return &array_;
    switch (base) {
      case VT_VARIANT: return referred ? const_cast<VARIANT*>(referred) : &inner_;
      case VT_RECORD: return &record_;
      case VT_DECIMAL: return &V_DECIMAL(&value_);
      default: return &V_UI1(&value_);
    }
  }

  // What SafeArrayPutElement wants for one element of `base`.
  void* ElementOf(VARTYPE base) {
    switch (base) {
      case VT_BSTR: return V_BSTR(&value_);
      case VT_DISPATCH:
      case VT_UNKNOWN: return V_UNKNOWN(&value_);
      case VT_VARIANT: return &inner_;
      case VT_RECORD: return &record_;
      case VT_DECIMAL: return &V_DECIMAL(&value_);
      default: return &V_UI1(&value_);
    }
  }

  // Arrays name no port; a reference is followed one level, so a reference to
  // a variant gives what that variant gives by value, and to a reference, 0.
  LONG Answer(const VARIANT* referred, bool nullReference) const {
    VARTYPE base = type_ & VT_TYPEMASK;
    if ((type_ & VT_ARRAY) || nullReference) return 0;
    if (type_ == (VT_BYREF | VT_VARIANT)) {
      VARTYPE inner = referred ? V_VT(referred) : V_VT(&inner_);
      return !(inner & (VT_BYREF | VT_ARRAY)) && Selects(inner) ? kSelected : 0;
    }
    return Selects(base) ? kSelected : 0;
  }

  VARTYPE type_;
  VARIANT value_;
  VARIANT inner_ = {};
  LONG record_ = 0;
  SAFEARRAY* array_ = nullptr;
  VARIANT selector_;
  LONG answer_;
};

std::string TypeName(VARTYPE type) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04X", type);
  return text;
}

class SelectorSweep : public PortsTest {
protected:
  IDispatch* Dispatch() { return server_.Get(); }

  // Calls the three members with one selector; `label` names it in failures.
  // Returns whether the type information took the selector.
  bool Try(const TypedSelector& selector, const std::string& label) {
    SCOPED_TRACE(label + " type " + TypeName(selector.Type()) + ", table answer " +
                 std::to_string(selector.Answer()));
    const bool selects = selector.Answer() == kSelected;

    ScopedVariant item;
    HRESULT hr = InvokeId(Dispatch(), dispid::Item, DISPATCH_PROPERTYGET, {selector.Get()}, item.Receive());
    if (FAILED(hr)) {
      Refusals(selector, hr);
      return false;
    }
    EXPECT_EQ(S_OK, hr);
    if (selects) {
      EXPECT_EQ(VT_DISPATCH, item.Type());
      if (item.Type() == VT_DISPATCH)
        EXPECT_EQ(static_cast<IDispatch*>(Port(kSelected).Get()), V_DISPATCH(item.Get()));
    } else {
      EXPECT_EQ(VT_EMPTY, item.Type());
    }

    EXPECT_EQ(S_OK, InvokeId(Dispatch(), dispid::HangUpPort, DISPATCH_METHOD, {selector.Get()}));
    wchar_t expected[40];
    wsprintfW(expected, L"Type=%u,Value=%d", selector.Type(), selector.Answer());
    EXPECT_EQ(expected, Diagnostic());
    const std::vector<std::string> none;
    EXPECT_EQ(selects ? std::vector<std::string>{"MprAdminPortDisconnect port=B -> 0"} : none,
              TakeSimCalls());

    EXPECT_EQ(S_OK, InvokeId(Dispatch(), dispid::ResetPort, DISPATCH_METHOD, {selector.Get()}));
    EXPECT_EQ(expected, Diagnostic()) << "ResetPort writes no text";
    EXPECT_EQ(selects ? std::vector<std::string>{"MprAdminPortReset port=B -> 0"} : none, TakeSimCalls());
    return true;
  }

  // A selector the type information refused before the member was reached:
  // it must be one no VARIANT can validly hold, refused with a clear code.
  void Refusals(const TypedSelector& selector, HRESULT hr) {
    EXPECT_EQ(DISP_E_BADVARTYPE, hr) << "refused with an unexpected code";
    EXPECT_FALSE(IsValidVariantType(selector.Type())) << "a valid selector type was refused";
    for (DISPID member : {dispid::HangUpPort, dispid::ResetPort})
      EXPECT_EQ(hr, InvokeId(Dispatch(), member, DISPATCH_METHOD, {selector.Get()})) << "member " << member;
    EXPECT_TRUE(TakeSimCalls().empty());
  }

  // The combinations no VARIANT can hold: EMPTY and NULL only by value, a
  // bare VT_VARIANT.
  static bool IsValidVariantType(VARTYPE type) {
    VARTYPE base = type & VT_TYPEMASK;
    if (base == VT_EMPTY || base == VT_NULL) return type == base;
    return type != VT_VARIANT;
  }
};

TEST_F(SelectorSweep, EveryTypeFlagAndReferenceThroughInvoke) {
  Connect(kPorts);
  ComPtr<RASPort> object = TakeNew(new RASPort);
  ASSERT_TRUE(object);
  IDispatch* payloadObject = object.Get();

  int tried = 0, taken = 0, nullReferences = 0, referredTo = 0;
  std::vector<std::unique_ptr<TypedSelector>> all;  // every combination, for the references below
  for (VARTYPE base : kBaseTypes) {
    for (VARTYPE flags : kFlagSets) {
      auto selector = std::make_unique<TypedSelector>(base | flags, payloadObject);
      ++tried;
      taken += Try(*selector, "value");
      if (flags & VT_BYREF) {
        TypedSelector null(base | flags, payloadObject, nullptr, true);
        ++tried, ++nullReferences;
        taken += Try(null, "null reference");
      }
      all.push_back(std::move(selector));
    }
  }
  // A reference to a variant that holds each combination above, by-reference
  // ones included: followed one level only.
  for (const auto& inner : all) {
    TypedSelector outer(VT_BYREF | VT_VARIANT, payloadObject, &inner->Get());
    ++tried, ++referredTo;
    taken += Try(outer, "reference to " + TypeName(inner->Type()));
  }
  std::printf(
      "[selector sweep] %d selector combinations x 3 members through Invoke: %zu type/flag "
      "combinations, %d null references, %d references to variants; %d reached the members, "
      "%d refused by the type information\n",
      tried, all.size(), nullReferences, referredTo, taken, tried - taken);
  EXPECT_EQ("", ListDisagreement(server_.Get()));
}

}  // namespace
}  // namespace orvantis::testing
