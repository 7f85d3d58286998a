// Shared helpers of the registrar tests: a scratch registry key per test, a
// sorted dump of a registry tree, and the product's scripts as text.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Orvantis_h.h"
#include "resources/resource.h"
#include "shell/ModuleHeap.h"
#include "shell/registrar/ModuleScript.h"
#include "shell/registrar/ScriptRunner.h"

namespace orvantis::registrar::testing {

inline std::wstring Widen(const char* text) { return std::wstring(text, text + strlen(text)); }

inline std::wstring GuidText(REFGUID guid) {
  WCHAR text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

inline std::wstring ThisExecutablePath() {
  WCHAR path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

inline std::wstring ShortPathOf(const std::wstring& path) {
  WCHAR shortPath[MAX_PATH];
  DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(shortPath) : path;
}

// A key of its own below HKCU\Software\OrvantisTest for the running test,
// emptied before and removed after, so that tests can run in parallel.
class ScratchKey {
public:
  ScratchKey() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = L"Software\\OrvantisTest\\" + Widen(test->test_suite_name()) + L"." + Widen(test->name());
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                    nullptr);
  }
  ~ScratchKey() {
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  HKEY Get() const { return key_; }

private:
  std::wstring path_;
  HKEY key_ = nullptr;
};

// Creates `path` below `root`, with a default value when one is given.
inline void CreateKey(HKEY root, const std::wstring& path, const wchar_t* value = nullptr) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr))
      << "creating " << std::string(path.begin(), path.end());
  if (value)
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

inline void DumpKey(HKEY key, const std::wstring& path, std::vector<std::wstring>* lines) {
  if (!path.empty()) lines->push_back(path);
  std::wstring prefix = path.empty() ? L"" : path + L"\\";
  WCHAR name[16384];
  BYTE data[4096];
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = 16384, size = sizeof(data) - sizeof(WCHAR), type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    data[size] = data[size + 1] = 0;
    std::wstring text = type == REG_SZ ? reinterpret_cast<const WCHAR*>(data)
                                       : L"(type " + std::to_wstring(type) + L")";
    if (nameLength == 0) {
      if (path.empty()) lines->push_back(L"(root) = " + text);
      else lines->back() += L" = " + text;
    } else {
      lines->push_back(prefix + L"[" + name + L"] = " + text);
    }
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = 16384;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    HKEY child;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    DumpKey(child, prefix + name, lines);
    RegCloseKey(child);
  }
}

// Every key and value below `root`, one line each, sorted:
//   A\B            a key without a default value
//   A\B = text     a key with its default value
//   A\B\[name] = text   a named value
inline std::string Dump(HKEY root) {
  std::vector<std::wstring> lines;
  DumpKey(root, L"", &lines);
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += std::string(line.begin(), line.end()) + "\n";
  return out;
}

inline bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Runs script text below `root`, MODULE standing for `modulePath` (given as the
// product gives it: quotes already doubled).
inline HRESULT RunScript(HKEY root, const std::wstring& script, ScriptMode mode,
                         const wchar_t* modulePath = L"C:\\Server.dll") {
  const Replacement module = {L"MODULE", modulePath};
  return RunScriptText(script.c_str(), script.size(), &module, 1, mode, root);
}

// The facts that tell the two product scripts apart.
struct ProductScript {
  UINT id;
  const char* className;  // "RRASServer"
  const CLSID* clsid;
};

inline void PrintTo(const ProductScript& s, std::ostream* os) { *os << "REGISTRY " << s.id; }

inline const ProductScript kProductScripts[] = {
    {IDR_RRASSERVER, "RRASServer", &CLSID_RRASServer},
    {IDR_RASPORT, "RASPort", &CLSID_RASPort},
};

// The text of a product script, as the registrar reads it from this executable.
inline std::wstring ProductScriptText(UINT id) {
  TextBuffer text;
  HRESULT hr = LoadScriptResource(ThisExecutablePath().c_str(), id, &text);
  EXPECT_EQ(S_OK, hr) << "loading REGISTRY " << id;
  return std::wstring(text.Data(), text.Length());
}

// Base fixture: the module heap the registrar allocates from.
class RegistrarTest : public ::testing::Test {
protected:
  void SetUp() override { heap::Create(); }
};

}  // namespace orvantis::registrar::testing
