// Registration and removal modes of the registrar on crafted scripts, run
// against a scratch key: ForceRemove, NoRemove, roll-back and removal policy.
#include "RegistrarTestSupport.h"

namespace orvantis::registrar::testing {
namespace {

class RegistrarWriterTest : public RegistrarTest {
protected:
  HRESULT Register(const std::wstring& script) { return RunScript(root(), script, ScriptMode::Register); }
  HRESULT Unregister(const std::wstring& script) { return RunScript(root(), script, ScriptMode::Unregister); }
  HKEY root() const { return scratch_.Get(); }

  ScratchKey scratch_;
};

const wchar_t kClassScript[] =
    L"HKCR\r\n{\r\n"
    L"\tApp.Thing = s 'Thing'\r\n\t{\r\n\t\tCLSID = s '{C}'\r\n\t}\r\n"
    L"\tNoRemove CLSID\r\n\t{\r\n"
    L"\t\tForceRemove {C} = s 'Thing'\r\n\t\t{\r\n"
    L"\t\t\tInprocServer32 = s '%MODULE%'\r\n\t\t\t{\r\n\t\t\t\tval ThreadingModel = s 'Apartment'\r\n\t\t\t}\r\n"
    L"\t\t}\r\n\t}\r\n}\r\n";

TEST_F(RegistrarWriterTest, RegistersTheTreeAndRemovalLeavesOnlyNoRemoveKeys) {
  ASSERT_EQ(S_OK, Register(kClassScript));
  EXPECT_EQ("App.Thing = Thing\n"
            "App.Thing\\CLSID = {C}\n"
            "CLSID\n"
            "CLSID\\{C} = Thing\n"
            "CLSID\\{C}\\InprocServer32 = C:\\Server.dll\n"
            "CLSID\\{C}\\InprocServer32\\[ThreadingModel] = Apartment\n",
            Dump(root()));
  ASSERT_EQ(S_OK, Unregister(kClassScript));
  EXPECT_EQ("CLSID\n", Dump(root()));
}

// Unregistering one build while the other architecture's build keeps the class
// in its registry view: only the class keys go, the shared ProgID keys stay.
TEST_F(RegistrarWriterTest, RemovalOfTheClassKeysAloneKeepsTheProgIds) {
  ASSERT_EQ(S_OK, Register(kClassScript));
  ASSERT_EQ(S_OK, RunScript(root(), kClassScript, ScriptMode::UnregisterClassKeys));
  EXPECT_EQ("App.Thing = Thing\n"
            "App.Thing\\CLSID = {C}\n"
            "CLSID\n",
            Dump(root()));
}

TEST_F(RegistrarWriterTest, ModulePathWithAQuoteIsStoredWithOneQuote) {
  ASSERT_EQ(S_OK, RunScript(root(), kClassScript, ScriptMode::Register, L"C:\\Bob''s files\\S.dll"));
  EXPECT_NE(std::string::npos, Dump(root()).find("InprocServer32 = C:\\Bob's files\\S.dll\n")) << Dump(root());
}

// Registering again takes out what others added in and below the class key,
// and leaves what they added below the ProgID key and beside the class key.
TEST_F(RegistrarWriterTest, ForceRemoveClearsTheClassKeyOnly) {
  ASSERT_EQ(S_OK, Register(kClassScript));
  CreateKey(root(), L"CLSID\\{C}\\Foreign\\Deeper", L"theirs");
  CreateKey(root(), L"CLSID\\{Other}", L"theirs");
  CreateKey(root(), L"App.Thing\\Extra", L"theirs");
  ASSERT_EQ(S_OK, Register(kClassScript));
  EXPECT_FALSE(KeyExists(root(), L"CLSID\\{C}\\Foreign"));
  EXPECT_TRUE(KeyExists(root(), L"CLSID\\{C}\\InprocServer32"));
  EXPECT_TRUE(KeyExists(root(), L"CLSID\\{Other}"));
  EXPECT_TRUE(KeyExists(root(), L"App.Thing\\Extra"));
}

TEST_F(RegistrarWriterTest, ForceRemoveNeverDeletesClsidOrTypeLib) {
  CreateKey(root(), L"clsid\\Theirs");
  CreateKey(root(), L"TYPELIB\\Theirs");
  CreateKey(root(), L"Own\\Theirs");
  const wchar_t script[] = L"HKCR { ForceRemove CLSID { Mine } ForceRemove TypeLib { Mine } ForceRemove Own { Mine } }";
  ASSERT_EQ(S_OK, Register(script));
  // The keys keep the spelling they were created with.
  EXPECT_EQ("Own\nOwn\\Mine\nTYPELIB\nTYPELIB\\Mine\nTYPELIB\\Theirs\nclsid\nclsid\\Mine\nclsid\\Theirs\n",
            Dump(root()));
  // Removal deletes a ForceRemove key with its subtree, but not these two.
  ASSERT_EQ(S_OK, Unregister(script));
  EXPECT_EQ("TYPELIB\nTYPELIB\\Theirs\nclsid\nclsid\\Theirs\n", Dump(root()));
}

// A key that cannot be created part-way: what the script wrote before it is
// taken out again (with the same-named key that was there before), NoRemove
// keys stay, later items are never written, and the failure is returned.
TEST_F(RegistrarWriterTest, FailurePartWayRollsBack) {
  CreateKey(root(), L"First", L"was here");
  CreateKey(root(), L"Shared\\Theirs");
  const std::wstring tooLong(300, L'x');
  const std::wstring script = L"HKCR { First = s 'one' { Sub { val v = s 'x' } } NoRemove Shared { Mine } "
                              L"Broken { " + tooLong + L" } Last }";
  EXPECT_EQ(DISP_E_EXCEPTION, Register(script));
  EXPECT_EQ("Shared\nShared\\Theirs\n", Dump(root()));
}

TEST_F(RegistrarWriterTest, RemovalSkipsMissingKeysAndKeepsForeignSubkeys) {
  const wchar_t script[] = L"HKCR { Gone { Below } Kept = s 'ours' { Ours } Values { val mine = s 'x' } }";
  ASSERT_EQ(S_OK, Register(script));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(root(), L"Gone"));
  CreateKey(root(), L"Kept\\Theirs");
  HKEY values;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(root(), L"Values", 0, KEY_ALL_ACCESS, &values));
  RegSetValueExW(values, L"theirs", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"t"), 4);
  CreateKey(values, L"Sub");
  RegCloseKey(values);

  ASSERT_EQ(S_OK, Unregister(script));
  // Gone's block was not recreated; Kept stays for Theirs without our value; Values
  // keeps what others put there.
  EXPECT_EQ("Kept\nKept\\Theirs\nValues\nValues\\Sub\nValues\\[theirs] = t\n", Dump(root()));
}

TEST_F(RegistrarWriterTest, RemovalOfWhatIsNotThereChangesNothing) {
  CreateKey(root(), L"CLSID\\{Other}", L"theirs");
  const std::string before = Dump(root());
  EXPECT_EQ(S_OK, Unregister(kClassScript));
  EXPECT_EQ(before, Dump(root()));
}

TEST_F(RegistrarWriterTest, RegisteringTwiceGivesTheSameTree) {
  ASSERT_EQ(S_OK, Register(kClassScript));
  const std::string once = Dump(root());
  ASSERT_EQ(S_OK, Register(kClassScript));
  EXPECT_EQ(once, Dump(root()));
}

}  // namespace
}  // namespace orvantis::registrar::testing
