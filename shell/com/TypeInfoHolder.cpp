#include "TypeInfoHolder.h"

#include <oleauto.h>

#include "ModuleHeap.h"
#include "Orvantis_h.h"
#include "ServerModule.h"
#include "platform/Owners.h"
#include "platform/Publish.h"

namespace orvantis {
namespace {

using ScopedTypeAttributes =
    UniqueOwner<TYPEATTR*, GiveBackTo<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr>>;
using ScopedFunctionDescription =
    UniqueOwner<FUNCDESC*, GiveBackTo<ITypeInfo, FUNCDESC, &ITypeInfo::ReleaseFuncDesc>>;

}  // namespace

HRESULT TypeInfoHolder::EnsureLoaded(LCID lcid) {
  if (ReadPublished(&LoadedInfo)) return S_OK;
  AutoLock hold(ServerModule::LoadLock());
  return LoadedInfo ? S_OK : Load(lcid);
}

HRESULT TypeInfoHolder::Load(LCID lcid) {
  // The clean-up is listed once, at the first attempt, and copes with a holder
  // that never loaded. Without it the type information would outlive the
  // module, so no memory for it means no load.
  HRESULT hr = ServerModule::AddTerminationCallback(&TypeInfoHolder::Terminate, this);
  if (FAILED(hr)) return hr;

  ComPtr<ITypeLib> library;
  hr = LoadRegTypeLib(LIBID_ORVANTISLib, 1, 0, lcid, library.Receive());
  if (FAILED(hr)) return hr;
  ComPtr<ITypeInfo> info;
  hr = library->GetTypeInfoOfGuid(InterfaceId, info.Receive());
  if (FAILED(hr)) return hr;

  BuildNameCache(info.Get());
  // Published last: a call that finds it without the lock also finds the name
  // cache complete. Loads are serialised by the lock, so no copy loses.
  Publish(&LoadedInfo, info.Detach());
  return S_OK;
}

void TypeInfoHolder::BuildNameCache(ITypeInfo* info) {
  UINT functions = 0;
  {
    ScopedTypeAttributes attributes({info});
    if (FAILED(info->GetTypeAttr(attributes.Receive()))) return;
    functions = attributes.Get()->cFuncs;
  }
  if (functions == 0) return;

  Names = static_cast<NameEntry*>(heap::Allocate(functions * sizeof(NameEntry)));
  if (!Names) return;
  NameCount = functions;
  for (UINT i = 0; i < functions; ++i) {
    NameEntry& entry = Names[i];
    entry = {nullptr, 0, DISPID_UNKNOWN};
    ScopedFunctionDescription description({info});
    if (FAILED(info->GetFuncDesc(i, description.Receive()))) continue;
    entry.id = description.Get()->memid;
    if (SUCCEEDED(info->GetDocumentation(entry.id, &entry.name, nullptr, nullptr, nullptr)))
      entry.length = SysStringLen(entry.name);
  }
}

bool TypeInfoHolder::FindCachedName(LPCOLESTR name, DISPID* id) const {
  UINT length = lstrlenW(name);
  for (UINT i = NameCount; i-- > 0;) {
    const NameEntry& entry = Names[i];
    if (entry.name && entry.length == length &&
        memcmp(entry.name, name, length * sizeof(OLECHAR)) == 0) {
      *id = entry.id;
      return true;
    }
  }
  return false;
}

HRESULT TypeInfoHolder::GetTypeInfo(LCID lcid, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  HRESULT hr = EnsureLoaded(lcid);
  if (FAILED(hr)) return hr;
  LoadedInfo->AddRef();
  *info = LoadedInfo;
  return S_OK;
}

HRESULT TypeInfoHolder::GetIDsOfNames(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  HRESULT hr = EnsureLoaded(lcid);
  if (FAILED(hr)) return hr;
  if (count && (!names || !ids)) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) {
    if (!names[i]) return E_INVALIDARG;
    if (FindCachedName(names[i], &ids[i])) continue;
    hr = LoadedInfo->GetIDsOfNames(&names[i], 1, &ids[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT TypeInfoHolder::Invoke(IDispatch* self, DISPID id, LCID lcid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  HRESULT hr = EnsureLoaded(lcid);
  if (FAILED(hr)) return hr;
  // Arguments or names counted but not given: the type information would read
  // through the null array.
  if (!params || (params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs))
    return E_INVALIDARG;
  // Some script hosts read properties with DISPATCH_METHOD alone, which the
  // type information refuses for a property get; serve them as a get as well.
  if (flags == DISPATCH_METHOD) flags |= DISPATCH_PROPERTYGET;
  return LoadedInfo->Invoke(self, id, flags, params, result, exception, argError);
}

void TypeInfoHolder::Clear() {
  for (UINT i = 0; i < NameCount; ++i) SysFreeString(Names[i].name);
  heap::Free(Names);
  Names = nullptr;
  NameCount = 0;
  if (LoadedInfo) LoadedInfo->Release();
  LoadedInfo = nullptr;
}

void TypeInfoHolder::Terminate(void* self) { static_cast<TypeInfoHolder*>(self)->Clear(); }

}  // namespace orvantis
