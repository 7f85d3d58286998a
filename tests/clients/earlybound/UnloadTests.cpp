// Unloading Orvantis.dll: FreeLibrary gives back everything the module holds;
// a process that exits with live objects leaves them, calling nothing.
#include "ClientTest.h"

#include <string>
#include <vector>

namespace client {
namespace {

std::vector<HANDLE> ProcessHeaps() {
  // The first call passes no buffer and only returns the number of heaps. The 16 spare slots leave
  // room for heaps created before the second call, whose return value then trims the vector to the
  // handles written.
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  return heaps;
}

// COM has no call that reads a reference count, so this takes one reference and drops it: a count
// of 3 goes to 4, and Release returns 3.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST(Unload, FreeLibraryDestroysTheHeapsAndRunsTheTerminationCallbacks) {
  // A copy loaded earlier would already be counted in the baselines below and would stay loaded
  // after the block.
  if (GetModuleHandleW(L"Orvantis.dll")) GTEST_SKIP() << "Orvantis.dll is loaded in this process already";
  ComPtr<ITypeLib> library;
  ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_ORVANTISLib, 1, 0, 0, library.Receive()));
  const ULONG referencesBefore = References(library.Get());
  const std::vector<HANDLE> heapsBefore = ProcessHeaps();
  {
    // Declared first so that it is destroyed last: the server and the factory must be released
    // while the DLL's code is still mapped.
    Module module;
    ComPtr<IClassFactory> factory = module.Factory(CLSID_RRASServer);
    ASSERT_TRUE(factory);
    ComPtr<IDispatch> server;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(server.Receive())));
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"Count");
    // Resolving a name needs the type information, so this call makes the module take the
    // reference that the next check looks for.
    ASSERT_EQ(S_OK, server->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_LT(referencesBefore, References(library.Get())) << "the module holds the type information";
    EXPECT_LT(heapsBefore.size(), ProcessHeaps().size()) << "the module has heaps of its own";
  }
  EXPECT_EQ(nullptr, GetModuleHandleW(L"Orvantis.dll")) << "FreeLibrary unloaded the module";
  EXPECT_EQ(referencesBefore, References(library.Get())) << "the type information released at unload";
  EXPECT_EQ(heapsBefore, ProcessHeaps()) << "the module's heaps destroyed at unload";
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  // The path is kept up to and including its last separator, so C:\t\a.exe gives C:\t\.
  std::wstring folder(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

TEST(Unload, AProcessThatExitsWithLiveObjectsCallsNothingOnItsWayOut) {
  std::wstring command = L"\"" + ProgramFolder() + L"exit_with_live_objects.exe\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer, not a
  // constant.
  ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
      << GetLastError();
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  // A nonzero start value keeps a failed GetExitCodeProcess from passing as exit code 0.
  DWORD code = 0xdead;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  EXPECT_EQ(0u, code) << "exit code 3: Orvantis.dll called another DLL while the process was "
                         "terminating; 2: the child could not set up its objects";
}

}  // namespace
}  // namespace client
