// Late binding for one dual interface, served from the registered type library:
// the type information is loaded on first use, names are looked up in a cache
// (exact spelling) before the type information is asked, and calls go through
// the type information's own Invoke.
#pragma once

#include <oaidl.h>

namespace orvantis {

class TypeInfoHolder {
public:
  explicit constexpr TypeInfoHolder(const IID& iid) : InterfaceId(iid) {}

  HRESULT GetTypeInfo(LCID lcid, ITypeInfo** info);
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids);
  HRESULT Invoke(IDispatch* self, DISPID id, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError);

private:
  struct NameEntry {
    BSTR name;     // null when the function's name could not be read
    UINT length;
    DISPID id;
  };

  HRESULT EnsureLoaded(LCID lcid);
  HRESULT Load(LCID lcid);
  void BuildNameCache(ITypeInfo* info);
  bool FindCachedName(LPCOLESTR name, DISPID* id) const;
  void Clear();
  static void Terminate(void* self);

  const IID& InterfaceId;
  // Set once the type information and its name cache are complete; calls that
  // find it set use both without taking the lock.
  ITypeInfo* volatile LoadedInfo = nullptr;
  NameEntry* Names = nullptr;
  UINT NameCount = 0;
};

}  // namespace orvantis
