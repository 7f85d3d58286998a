// A client that finds Orvantis.RRASServer as COM does on Windows for a
// program of the current user that runs without elevation: each entry from
// the user's classes (HKCU\Software\Classes) when they have it, else from the
// machine's. Wine's COM reads the machine's classes alone, so this client
// resolves the class itself and prints where each entry came from:
//   progid Orvantis.RRASServer -> {CLSID} (user|machine)
//   server PATH (user|machine)
// then loads the server as COM does (its own folder first for the DLLs it
// imports) and makes the object through its class object. With "list" it
// connects to the local server and prints its ports, one "port NAME" a line,
// through the object's IDispatch as a script would; it ends with ALL OK.
//   userclass-client.exe [list]
// Exit codes: 0 done, 1 a step failed (the line before says which).
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "platform/Owners.h"
#include "tests/ScopedVariant.h"

using orvantis::CloseWith;
using orvantis::ComPtr;
using orvantis::ScopedBstr;
using orvantis::ScopedVariant;
using orvantis::UniqueOwner;
using ScopedKey = UniqueOwner<HKEY, CloseWith<&RegCloseKey>>;
using ScopedLibrary = UniqueOwner<HMODULE, CloseWith<&FreeLibrary>>;

namespace {

constexpr wchar_t kProgId[] = L"Orvantis.RRASServer";

struct Entry {
  std::wstring value;
  const char* source = nullptr;  // "user" or "machine"; null when neither has it
};

std::wstring ReadDefault(HKEY root, const std::wstring& key) {
  ScopedKey opened;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, opened.Receive()) != ERROR_SUCCESS) return {};
  wchar_t text[1024] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t), type = 0;
  if (RegQueryValueExW(opened.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS || type != REG_SZ) {
    return {};
  }
  return text;
}

// The default value of KEY below the classes, the user's before the machine's.
Entry Resolve(const std::wstring& key) {
  const std::wstring classes = L"Software\\Classes\\" + key;
  std::wstring value = ReadDefault(HKEY_CURRENT_USER, classes);
  if (!value.empty()) return {value, "user"};
  value = ReadDefault(HKEY_LOCAL_MACHINE, classes);
  if (!value.empty()) return {value, "machine"};
  return {};
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

bool Failed(const char* what, HRESULT hr) {
  if (SUCCEEDED(hr)) return false;
  std::printf("FAIL: %s: 0x%08lX\n", what, static_cast<unsigned long>(hr));
  return true;
}

// Calls a member of OBJECT by name, as late binding does.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, VARIANT* argument, VARIANT* result) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS parameters = {argument, nullptr, argument ? 1u : 0u, 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, nullptr, nullptr);
}

constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;

// Connects to the local server and prints the name of every port.
bool ListPorts(IDispatch* server) {
  ScopedVariant ignored, count;
  if (Failed("Connect", Call(server, L"Connect", DISPATCH_METHOD, nullptr, ignored.Receive())) ||
      Failed("Count", Call(server, L"Count", kGet, nullptr, count.Receive())) ||
      Failed("Count as a number", VariantChangeType(count.Get(), count.Get(), 0, VT_I4))) {
    return false;
  }
  for (LONG number = 1; number <= V_I4(count.Get()); ++number) {
    VARIANT index;
    V_VT(&index) = VT_I4;
    V_I4(&index) = number;
    ScopedVariant port, name;
    if (Failed("Item", Call(server, L"Item", kGet, &index, port.Receive())) || port.Type() != VT_DISPATCH ||
        Failed("Name", Call(V_DISPATCH(port.Get()), L"Name", kGet, nullptr, name.Receive())) ||
        name.Type() != VT_BSTR) {
      std::printf("FAIL: port %ld has no name\n", static_cast<long>(number));
      return false;
    }
    std::printf("port %s\n", Narrow(V_BSTR(name.Get())).c_str());
  }
  return true;
}

bool Run(bool list) {
  const Entry clsid = Resolve(std::wstring(kProgId) + L"\\CLSID");
  if (!clsid.source) {
    std::printf("FAIL: no class for %s\n", Narrow(kProgId).c_str());
    return false;
  }
  std::printf("progid %s -> %s (%s)\n", Narrow(kProgId).c_str(), Narrow(clsid.value).c_str(), clsid.source);
  const Entry server = Resolve(L"CLSID\\" + clsid.value + L"\\InprocServer32");
  if (!server.source) {
    std::printf("FAIL: no InprocServer32 for %s\n", Narrow(clsid.value).c_str());
    return false;
  }
  std::printf("server %s (%s)\n", Narrow(server.value).c_str(), server.source);

  CLSID id;
  if (Failed("the CLSID", CLSIDFromString(clsid.value.c_str(), &id))) return false;
  ScopedLibrary library(LoadLibraryExW(server.value.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library) {
    std::printf("FAIL: cannot load %s: error %lu\n", Narrow(server.value).c_str(), GetLastError());
    return false;
  }
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto getClassObject =
      reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(library.Get(), "DllGetClassObject")));
  if (!getClassObject) {
    std::printf("FAIL: %s exports no DllGetClassObject\n", Narrow(server.value).c_str());
    return false;
  }
  // Every object goes before the library does.
  ComPtr<IClassFactory> factory;
  ComPtr<IDispatch> object;
  if (Failed("DllGetClassObject", getClassObject(id, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive()))) ||
      Failed("CreateInstance",
             factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.Receive())))) {
    return false;
  }
  return !list || ListPorts(object.Get());
}

}  // namespace

int main(int argc, char** argv) {
  const bool list = argc > 1 && std::string(argv[1]) == "list";
  if (Failed("CoInitializeEx", CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const bool ok = Run(list);
  CoUninitialize();
  if (ok) std::printf("ALL OK\n");
  return ok ? 0 : 1;
}
