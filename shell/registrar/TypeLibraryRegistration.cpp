#include "TypeLibraryRegistration.h"

#include "ModulePath.h"
#include "RegistrarOwners.h"
#include "RegistryViews.h"

namespace orvantis::registrar {
namespace {

using UnRegisterTypeLibFunction = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

bool IsSeparator(WCHAR c) { return c == L'\\' || c == L'/' || c == L':'; }

// Index just past the last separator (0 when there is none).
size_t DirectoryLength(const WCHAR* path) {
  size_t length = 0;
  for (size_t i = 0; path[i]; ++i)
    if (IsSeparator(path[i])) length = i + 1;
  return length;
}

// Replaces the file name's ending from its last full stop with ".tlb", or
// appends it. A full stop in a folder name is not the file's ending.
void ReplaceEndingWithTlb(WCHAR (&path)[kTypeLibraryPathChars]) {
  size_t nameStart = DirectoryLength(path);
  size_t end = nameStart;
  size_t ending = static_cast<size_t>(-1);
  for (; path[end]; ++end)
    if (path[end] == L'.') ending = end;
  if (ending == static_cast<size_t>(-1)) ending = end;
  lstrcpyW(path + ending, L".tlb");
}

HRESULT LoadWithoutRegistering(const WCHAR* path, ComPtr<ITypeLib>* library) {
  return LoadTypeLibEx(path, REGKIND_NONE, library->Receive());
}

// The attributes of a type library, given back to the library.
using ScopedLibraryAttributes = UniqueOwner<TLIBATTR*, GiveBackTo<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr>>;

bool IsRegisteredFor(const TLIBATTR& library, SYSKIND platform) {
  WCHAR entry[128];
  TypeLibraryEntryPath(library, platform, entry);
  ScopedKey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, entry, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

HRESULT RemoveEntryOf(const TLIBATTR& library, SYSKIND platform) {
  WCHAR entry[128];
  TypeLibraryEntryPath(library, platform, entry);
  LONG result = RegDeleteKeyW(HKEY_CLASSES_ROOT, entry);
  return result == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(result);
}

}  // namespace

HRESULT LoadModuleTypeLibrary(HMODULE module, ComPtr<ITypeLib>* library,
                              WCHAR (&path)[kTypeLibraryPathChars]) {
  WCHAR modulePath[MAX_PATH];
  HRESULT hr = GetModulePath(module, modulePath);
  if (FAILED(hr)) return hr;
  lstrcpyW(path, modulePath);
  if (SUCCEEDED(hr = LoadWithoutRegistering(path, library))) return hr;
  ReplaceEndingWithTlb(path);
  return LoadWithoutRegistering(path, library);
}

HRESULT RegisterModuleTypeLibrary(HMODULE module) {
  ComPtr<ITypeLib> library;
  WCHAR path[kTypeLibraryPathChars];
  HRESULT hr = LoadModuleTypeLibrary(module, &library, path);
  if (FAILED(hr)) return hr;
  WCHAR helpDirectory[kTypeLibraryPathChars];
  lstrcpynW(helpDirectory, path, static_cast<int>(DirectoryLength(path)) + 1);
  return RegisterTypeLib(library.Get(), path, helpDirectory);
}

HRESULT UnregisterModuleTypeLibrary(HMODULE module) {
  ComPtr<ITypeLib> library;
  WCHAR path[kTypeLibraryPathChars];
  HRESULT hr = LoadModuleTypeLibrary(module, &library, path);
  if (FAILED(hr)) return hr;
  ScopedLibraryAttributes owner({library.Get()});
  if (FAILED(hr = library->GetLibAttr(owner.Receive()))) return hr;
  const TLIBATTR& attributes = *owner.Get();
  // Registered by the other architecture's build as well: only this platform's
  // file entry goes, and the interface keys, help directory and flags that
  // both share stay for the other build.
  if (IsRegisteredFor(attributes, OtherPlatform(attributes.syskind)))
    return RemoveEntryOf(attributes, attributes.syskind);

  ScopedLibrary automation(LoadLibraryW(L"oleaut32.dll"));
  if (!automation) return LastErrorResult();
  auto unregister = reinterpret_cast<UnRegisterTypeLibFunction>(
      reinterpret_cast<void*>(GetProcAddress(automation.Get(), "UnRegisterTypeLib")));
  if (!unregister) return LastErrorResult();
  return unregister(attributes.guid, attributes.wMajorVerNum, attributes.wMinorVerNum,
                    attributes.lcid, attributes.syskind);
}

}  // namespace orvantis::registrar
