// Run by the unload tests: loads Orvantis.dll as a plain library, keeps its
// class object and a connected server with loaded type information alive, and
// exits. Just before the exit every import of Orvantis.dll is pointed at a
// function that ends the process with kCalledAtExit, so the exit code tells
// whether the module called out of itself while the process was terminating.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>

#include "Orvantis_h.h"

namespace {

constexpr UINT kCalledAtExit = 3;
constexpr UINT kSetupFailed = 2;

// Never returns, so it stands in for an import of any signature.
void WINAPI CalledAtExit() { TerminateProcess(GetCurrentProcess(), kCalledAtExit); }

bool RedirectImports(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* headers = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return false;
  auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
  for (; library->Name; ++library) {
    auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; entry->u1.Function; ++entry) {
      DWORD protection = 0;
      if (!VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, PAGE_READWRITE, &protection))
        return false;
      entry->u1.Function = reinterpret_cast<ULONG_PTR>(&CalledAtExit);
      VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, protection, &protection);
    }
  }
  return true;
}

int Fail(const char* step, HRESULT hr) {
  std::printf("%s failed: 0x%08lX\n", step, static_cast<unsigned long>(hr));
  return kSetupFailed;
}

}  // namespace

int main() {
  HMODULE module = LoadLibraryW(L"Orvantis.dll");
  if (!module) return Fail("LoadLibrary(Orvantis.dll)", HRESULT_FROM_WIN32(GetLastError()));
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto getClassObject =
      reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (!getClassObject) return Fail("DllGetClassObject", E_NOINTERFACE);

  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(CLSID_RRASServer, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return Fail("DllGetClassObject", hr);
  IRRASServer* server = nullptr;
  hr = factory->CreateInstance(nullptr, IID_IRRASServer, reinterpret_cast<void**>(&server));
  if (FAILED(hr)) return Fail("CreateInstance", hr);
  if (FAILED(hr = server->Connect())) return Fail("Connect", hr);
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(L"Count");
  if (FAILED(hr = server->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id)))
    return Fail("GetIDsOfNames", hr);

  if (!RedirectImports(module)) return Fail("redirecting the imports", E_FAIL);
  std::printf("exiting with live objects\n");
  std::fflush(stdout);
  ExitProcess(0);
}
