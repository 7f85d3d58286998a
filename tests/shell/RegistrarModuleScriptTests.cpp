// Script resources read from a module file and run with MODULE = its short
// path: the product's own scripts, carried by this executable, run against a
// scratch key.
#include "RegistrarTestSupport.h"

namespace orvantis::registrar::testing {
namespace {

class RegistrarModuleScriptTest : public RegistrarTest,
                                  public ::testing::WithParamInterface<ProductScript> {
protected:
  HRESULT Run(ScriptMode mode) {
    // A null module name means this executable, so MODULE becomes its own short path, the same one
    // the test passes to ExpectedEntries.
    return RunModuleScript(GetModuleHandleW(nullptr), GetParam().id, mode, scratch_.Get());
  }
  ScratchKey scratch_;
};

TEST_P(RegistrarModuleScriptTest, RegistersEveryEntryAndRemovesAllButClsid) {
  ASSERT_EQ(S_OK, Run(ScriptMode::Register));
  EXPECT_EQ("CLSID\n" + ExpectedEntries(GetParam(), ShortPathOf(ThisExecutablePath())), Dump(scratch_.Get()));
  // Registering over existing entries must give the same dump, with nothing doubled or lost.
  ASSERT_EQ(S_OK, Run(ScriptMode::Register));
  EXPECT_EQ("CLSID\n" + ExpectedEntries(GetParam(), ShortPathOf(ThisExecutablePath())), Dump(scratch_.Get()))
      << "after registering twice";
  ASSERT_EQ(S_OK, Run(ScriptMode::Unregister));
  // CLSID survives because the scripts mark it NoRemove: other classes register below it. The
  // class's own key under it is ForceRemove and goes.
  EXPECT_EQ("CLSID\n", Dump(scratch_.Get()));
}

INSTANTIATE_TEST_SUITE_P(Scripts, RegistrarModuleScriptTest, ::testing::ValuesIn(kProductScripts),
                         [](const auto& info) { return std::string(info.param.className); });

TEST_F(RegistrarTest, ScriptResourceFailuresAreTheSystemErrors) {
  TextBuffer text;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND),
            LoadScriptResource(ThisExecutablePath().c_str(), 999, &text));
  HRESULT missingFile = LoadScriptResource(L"C:\\no such folder\\none.dll", 101, &text);
  // Only the facility is checked, not the code, as a missing folder and a missing file are
  // different system errors.
  EXPECT_EQ(FACILITY_WIN32, HRESULT_FACILITY(missingFile)) << std::hex << missingFile;
  EXPECT_TRUE(FAILED(missingFile));
  ScratchKey scratch;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND),
            RunModuleScript(GetModuleHandleW(nullptr), 999, ScriptMode::Register, scratch.Get()));
  // The resource is looked up before anything is written, so a failed run leaves the scratch key
  // empty.
  EXPECT_EQ("", Dump(scratch.Get()));
}

}  // namespace
}  // namespace orvantis::registrar::testing
