// Shared helpers of the registrar unit tests: a scratch registry key per test,
// scripts run below it, and the product's scripts as text.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "RegistrarProductScripts.h"
#include "RegistrarRegistry.h"
#include "shell/com/ModuleHeap.h"
#include "shell/registrar/ModuleScript.h"
#include "shell/registrar/ScriptRunner.h"

namespace orvantis::registrar::testing {

inline std::wstring ThisExecutablePath() {
  WCHAR path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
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

// Runs script text below `root`, MODULE standing for `modulePath` (given as the
// product gives it: quotes already doubled).
inline HRESULT RunScript(HKEY root, const std::wstring& script, ScriptMode mode,
                         const wchar_t* modulePath = L"C:\\Server.dll") {
  const Replacement module = {L"MODULE", modulePath};
  return RunScriptText(script.c_str(), script.size(), &module, 1, mode, root);
}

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
