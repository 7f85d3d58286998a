// The module runs inside this program, as in the port tests, but late-bound
// calls load the type library through the registry: unless it is registered,
// it is registered from Orvantis.dll beside this program. Both interfaces'
// type information is loaded before the first test, so that no test sees the
// cache appear.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Orvantis_h.h"
#include "platform/Owners.h"
#include "ports/RASPort.h"
#include "ports/RRASServer.h"
#include "shell/com/ServerModule.h"

namespace {

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  std::wstring folder(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// Registers the type library unless it is registered already, as the
// registration fixture does under ctest.
HRESULT EnsureTypeLibrary() {
  orvantis::ComPtr<ITypeLib> library;
  if (SUCCEEDED(LoadRegTypeLib(LIBID_ORVANTISLib, 1, 0, 0, library.Receive()))) return S_OK;
  return LoadTypeLibEx((ProgramFolder() + L"Orvantis.dll").c_str(), REGKIND_REGISTER, library.Receive());
}

template <class T>
HRESULT LoadTypeInformation() {
  auto object = orvantis::TakeNew(new T);
  if (!object) return E_OUTOFMEMORY;
  orvantis::ComPtr<ITypeInfo> info;
  return object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Receive());
}

}  // namespace

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  orvantis::ServerModule::Attach(GetModuleHandleW(nullptr));
  HRESULT hr = EnsureTypeLibrary();
  if (SUCCEEDED(hr)) hr = LoadTypeInformation<orvantis::RRASServer>();
  if (SUCCEEDED(hr)) hr = LoadTypeInformation<orvantis::RASPort>();
  if (FAILED(hr)) {
    std::fprintf(stderr, "type library of Orvantis.dll not usable: 0x%08lX\n", hr);
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  orvantis::ServerModule::Detach();
  CoUninitialize();
  return result;
}
