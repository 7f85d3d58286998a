// Self-registration of the built Orvantis.dll through regsvr32, read back from
// the registry: both classes' entries, the type library and its interfaces,
// registering twice, removal, a folder with a quote in its name, and copies of
// the DLL with a resource damaged. Runs in a Wine prefix of its own, so that
// registering and unregistering here cannot disturb other client tests.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/RegistrarProductScripts.h"
#include "shell/RegistrarRegistry.h"

namespace orvantis::registrar::testing {
namespace {

std::wstring DirectoryOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

std::wstring BinDirectory() {
  WCHAR path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return DirectoryOf(path);
}

std::wstring BuiltDll() { return BinDirectory() + L"Orvantis.dll"; }

// regsvr32 /s's exit code: 0 done, 3 the DLL cannot be loaded, 4 the export is
// missing, 5 the export failed.
DWORD Regsvr32(const std::wstring& arguments) {
  std::wstring command = L"regsvr32.exe /s " + arguments;
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return static_cast<DWORD>(-1);
  // However long a busy machine makes it take: a hang is ctest's timeout.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

DWORD Register(const std::wstring& dll) { return Regsvr32(L"\"" + dll + L"\""); }
DWORD Unregister(const std::wstring& dll) { return Regsvr32(L"/u \"" + dll + L"\""); }

const std::wstring kTypeLibKey = L"TypeLib\\" + GuidText(LIBID_ORVANTISLib);
// The type library's file is registered under the platform of this build.
const std::wstring kTypeLibPlatform = sizeof(void*) == 8 ? L"win64" : L"win32";
const struct { const IID* iid; const char* name; } kInterfaces[] = {
    {&IID_IRRASServer, "IRRASServer"},
    {&IID_IRASPort, "IRASPort"},
};

std::wstring InterfaceKey(const IID& iid) { return L"Interface\\" + GuidText(iid); }

// Every key of HKCR that registration writes.
std::vector<std::wstring> AllOwnKeys() {
  std::vector<std::wstring> keys = {kTypeLibKey};
  for (const auto& script : kProductScripts)
    for (const auto& key : OwnKeysOf(script)) keys.push_back(key);
  for (const auto& i : kInterfaces) keys.push_back(InterfaceKey(*i.iid));
  return keys;
}

void RemoveOwnKeys() {
  for (const auto& key : AllOwnKeys()) RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
}

int CountQuotes(const std::wstring& text) {
  int count = 0;
  for (wchar_t c : text) count += c == L'\'';
  return count;
}

void ExpectClassEntries(const ProductScript& script, const std::wstring& dll) {
  EXPECT_EQ(ExpectedEntries(script, ShortPathOf(dll)), Dump(HKEY_CLASSES_ROOT, OwnKeysOf(script)))
      << script.className << " registered from " << Narrow(dll);
}

void ExpectNoClassEntries(const ProductScript& script) {
  EXPECT_EQ("", Dump(HKEY_CLASSES_ROOT, OwnKeysOf(script))) << script.className;
}

// The type library registered from `file`, help directory its folder, and its
// two dual interfaces.
void ExpectTypeLibrary(const std::wstring& file) {
  EXPECT_EQ(Narrow(file), ReadString(HKEY_CLASSES_ROOT, kTypeLibKey + L"\\1.0\\0\\" + kTypeLibPlatform));
  EXPECT_EQ(Narrow(DirectoryOf(file)), ReadString(HKEY_CLASSES_ROOT, kTypeLibKey + L"\\1.0\\HELPDIR"));
  for (const auto& i : kInterfaces) {
    EXPECT_EQ(i.name, ReadString(HKEY_CLASSES_ROOT, InterfaceKey(*i.iid)));
    EXPECT_EQ(Narrow(GuidText(LIBID_ORVANTISLib)), ReadString(HKEY_CLASSES_ROOT, InterfaceKey(*i.iid) + L"\\TypeLib"))
        << i.name;
  }
}

void ExpectNoTypeLibrary() {
  std::vector<std::wstring> keys = {kTypeLibKey};
  for (const auto& i : kInterfaces) keys.push_back(InterfaceKey(*i.iid));
  EXPECT_EQ("", Dump(HKEY_CLASSES_ROOT, keys));
}

void ExpectNothingOfOurs() {
  EXPECT_EQ("", Dump(HKEY_CLASSES_ROOT, AllOwnKeys()));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
}

// Each test starts and ends with nothing of ours registered, whatever an
// earlier run left behind.
class RegistrationTest : public ::testing::Test {
protected:
  void SetUp() override { RemoveOwnKeys(); }
  void TearDown() override { RemoveOwnKeys(); }
};

// The names of the subkeys of HKCR and of its shared CLSID, TypeLib and
// Interface keys: where anything of ours would show.
std::vector<std::wstring> SharedKeyNames() {
  std::vector<std::wstring> names;
  WCHAR name[256];
  for (const wchar_t* path : {L"", L"CLSID", L"TypeLib", L"Interface"}) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    for (DWORD i = 0;; ++i) {
      DWORD length = 256;
      if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.push_back(std::wstring(path) + L"\\" + name);
    }
    RegCloseKey(key);
  }
  return names;
}

TEST_F(RegistrationTest, UnregisteringWhatWasNeverRegisteredSucceedsAndChangesNothing) {
  const std::vector<std::wstring> before = SharedKeyNames();
  EXPECT_EQ(0u, Unregister(BuiltDll()));
  EXPECT_TRUE(before == SharedKeyNames()) << "keys came or went";
  ExpectNothingOfOurs();
}

TEST_F(RegistrationTest, RegisteringWritesEveryEntryAndTheTypeLibrary) {
  ASSERT_EQ(0u, Register(BuiltDll()));
  for (const auto& script : kProductScripts) ExpectClassEntries(script, BuiltDll());
  ExpectTypeLibrary(BuiltDll());

  // COM and OLE Automation find them.
  ASSERT_EQ(S_OK, CoInitialize(nullptr));
  CLSID clsid;
  for (const wchar_t* progId : {L"Orvantis.RRASServer", L"Orvantis.RRASServer.1"}) {
    EXPECT_EQ(S_OK, CLSIDFromProgID(progId, &clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_RRASServer, clsid)) << Narrow(progId);
  }
  ITypeLib* library = nullptr;
  EXPECT_EQ(S_OK, LoadRegTypeLib(LIBID_ORVANTISLib, 1, 0, 0, &library));
  if (library) library->Release();
  CoUninitialize();
}

// A second registration clears what others added in the class keys and keeps
// what they added below a ProgID key.
TEST_F(RegistrationTest, RegisteringTwiceGivesTheSameEntries) {
  ASSERT_EQ(0u, Register(BuiltDll()));
  const std::wstring foreign = ClassKeyOf(kProductScripts[0]) + L"\\Foreign";
  const std::wstring extra = ProgIdOf(kProductScripts[0]) + L"\\Extra";
  CreateKey(HKEY_CLASSES_ROOT, foreign, L"theirs");
  CreateKey(HKEY_CLASSES_ROOT, extra, L"theirs");

  ASSERT_EQ(0u, Register(BuiltDll()));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, foreign));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, extra));
  RegDeleteKeyW(HKEY_CLASSES_ROOT, extra.c_str());
  for (const auto& script : kProductScripts) ExpectClassEntries(script, BuiltDll());
  ExpectTypeLibrary(BuiltDll());
}

TEST_F(RegistrationTest, UnregisteringLeavesClsidAndNothingOfOurs) {
  ASSERT_EQ(0u, Register(BuiltDll()));
  EXPECT_EQ(0u, Unregister(BuiltDll()));
  ExpectNothingOfOurs();
  EXPECT_EQ(0u, Unregister(BuiltDll())) << "a second removal";
}

// A folder of its own under the build tree for copies of the DLL.
class CopyFolder {
public:
  explicit CopyFolder(const std::wstring& name) : path_(BinDirectory() + L"..\\registration-copies\\" + name + L"\\") {
    Clear();
    CreateDirectoryW((BinDirectory() + L"..\\registration-copies").c_str(), nullptr);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~CopyFolder() { Clear(); }

  std::wstring File(const wchar_t* name) const { return FullPath(path_ + name); }
  std::wstring CopyOfDll() const {
    std::wstring copy = File(L"Orvantis.dll");
    EXPECT_TRUE(CopyFileW(BuiltDll().c_str(), copy.c_str(), FALSE)) << Narrow(copy);
    return copy;
  }

private:
  static std::wstring FullPath(const std::wstring& path) {
    WCHAR full[MAX_PATH];
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return full;
  }
  void Clear() {
    DeleteFileW((path_ + L"Orvantis.dll").c_str());
    DeleteFileW((path_ + L"Orvantis.tlb").c_str());
    RemoveDirectoryW(path_.c_str());
  }
  std::wstring path_;
};

TEST_F(RegistrationTest, FolderWithAQuoteIsRegisteredWithOneQuote) {
  CopyFolder folder(L"it's here");
  const std::wstring dll = folder.CopyOfDll();
  ASSERT_EQ(1, CountQuotes(ShortPathOf(dll))) << Narrow(ShortPathOf(dll));
  ASSERT_EQ(0u, Register(dll));
  for (const auto& script : kProductScripts) ExpectClassEntries(script, dll);
  ExpectTypeLibrary(dll);
  EXPECT_EQ(0u, Unregister(dll));
  ExpectNothingOfOurs();
}

// Writes the type library the DLL carries to `file`, as a separate .tlb.
void ExtractTypeLibrary(const std::wstring& dll, const std::wstring& file) {
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module);
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB");
  ASSERT_TRUE(resource);
  const void* bytes = LockResource(LoadResource(module, resource));
  DWORD size = SizeofResource(module, resource), written = 0;
  HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, out);
  EXPECT_TRUE(WriteFile(out, bytes, size, &written, nullptr) && written == size);
  CloseHandle(out);
  FreeLibrary(module);
}

// Replaces one resource of the DLL file. (Wine 8's UpdateResourceW does not
// delete a resource, so a damaged copy gets other contents instead.)
void ReplaceResource(const std::wstring& dll, const wchar_t* type, WORD id, const std::string& data) {
  HANDLE update = BeginUpdateResourceW(dll.c_str(), FALSE);
  ASSERT_TRUE(update);
  EXPECT_TRUE(UpdateResourceW(update, type, MAKEINTRESOURCEW(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                              const_cast<char*>(data.data()), static_cast<DWORD>(data.size())));
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
}

// A RASPort script that writes part of the class's entries, then meets a key
// name too long for the registry.
std::string FailingRasPortScript() {
  const std::string clsid = Narrow(GuidText(CLSID_RASPort));
  return "HKCR\r\n{\r\n"
         "\tOrvantis.RASPort.1 = s 'RASPort Class'\r\n\t{\r\n\t\tCLSID = s '" + clsid + "'\r\n\t}\r\n"
         "\tNoRemove CLSID\r\n\t{\r\n"
         "\t\tForceRemove " + clsid + " = s 'RASPort Class'\r\n\t\t{\r\n"
         "\t\t\tInprocServer32 = s '%MODULE%'\r\n"
         "\t\t\t" + std::string(300, 'x') + "\r\n"
         "\t\t}\r\n\t}\r\n}\r\n";
}

struct DamagedCopy {
  const char* what;
  const wchar_t* type;     // the resource replaced
  WORD id;
  std::string contents;    // its new contents
  bool tlbBeside;          // a copy of the type library as Orvantis.tlb next to the DLL
  DWORD exitCode;
  int scriptsRegistered;   // how many ClassTable entries, in order, end up registered
  bool typeLibRegistered;  // from the .tlb beside the DLL
};

void PrintTo(const DamagedCopy& c, std::ostream* os) { *os << c.what; }

const DamagedCopy kDamagedCopies[] = {
    {"type library beside the DLL", L"TYPELIB", 1, "not a type library", true, 0, 2, true},
    {"no type library", L"TYPELIB", 1, "not a type library", false, 5, 2, false},
    {"RASPort's script fails part-way", L"REGISTRY", IDR_RASPORT, FailingRasPortScript(), false, 5, 1, false},
    {"RRASServer's script malformed", L"REGISTRY", IDR_RRASSERVER, "HKCR\r\n{\r\n", false, 5, 0, false},
};

class DamagedCopyTest : public RegistrationTest, public ::testing::WithParamInterface<DamagedCopy> {};

// DllRegisterServer stops at the first failure, which regsvr32 reports: the
// entries of the scripts before it stay, the failing script leaves nothing, and
// the type library is not registered. Removal takes out whatever is there.
TEST_P(DamagedCopyTest, RegistersUpToTheFirstFailure) {
  const DamagedCopy& c = GetParam();
  CopyFolder folder(L"damaged");
  const std::wstring dll = folder.CopyOfDll();
  const std::wstring tlb = folder.File(L"Orvantis.tlb");
  ReplaceResource(dll, c.type, c.id, c.contents);
  if (c.tlbBeside) ExtractTypeLibrary(BuiltDll(), tlb);

  EXPECT_EQ(c.exitCode, Register(dll));
  for (int i = 0; i < 2; ++i) {
    if (i < c.scriptsRegistered) ExpectClassEntries(kProductScripts[i], dll);
    else ExpectNoClassEntries(kProductScripts[i]);
  }
  if (c.typeLibRegistered) ExpectTypeLibrary(tlb);
  else ExpectNoTypeLibrary();

  EXPECT_EQ(0u, Unregister(dll));
  ExpectNothingOfOurs();
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedCopyTest, ::testing::ValuesIn(kDamagedCopies));

}  // namespace
}  // namespace orvantis::registrar::testing
