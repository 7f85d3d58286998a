// The registry-script language: replacement of %NAME%, tokens, keywords, quoting
// and the tree the parser builds, including what it refuses as malformed.
#include <string>

#include "RegistrarTestSupport.h"
#include "shell/registrar/ScriptParser.h"

namespace orvantis::registrar::testing {
namespace {

// Narrows each character by value, which keeps ASCII text intact and is enough for the scripts
// compared here.
std::string NarrowText(const WCHAR* text) { return std::string(text, text + lstrlenW(text)); }

// One line per item, indented by depth:  [modifier ]name[ = 'text'] / val name = 'text'
void DumpItems(const ScriptItem* item, int depth, std::string* out) {
  // Siblings are walked in a loop and only children recurse, so the stack grows with nesting and
  // not with the number of items.
  for (; item; item = item->next) {
    out->append(2 * depth, ' ');
    if (item->isValue) out->append("val ");
    if (item->modifier == KeyModifier::NoRemove) out->append("NoRemove ");
    if (item->modifier == KeyModifier::ForceRemove) out->append("ForceRemove ");
    // Names are printed without quotes. The default value has an empty name and so shows as "val
    // = '2'", with two spaces.
    out->append(NarrowText(item->name));
    if (item->text) out->append(" = '" + NarrowText(item->text) + "'");
    out->append("\n");
    DumpItems(item->children, depth + 1, out);
  }
}

// The root key is not part of the text, so a test that cares about it must check Root() as well.
std::string Tree(const RegistryScript& script) {
  std::string out;
  DumpItems(script.Items(), 0, &out);
  return out;
}

// Replacement and parsing as the registrar runs them, MODULE = `module`.
HRESULT Parse(const std::wstring& text, RegistryScript* script, const wchar_t* module = L"M") {
  const Replacement replacement = {L"MODULE", module};
  TextBuffer expanded;
  HRESULT hr = ExpandReplacements(text.c_str(), text.size(), &replacement, 1, &expanded);
  // A failed replacement is returned as it is and the parser never runs. This is how E_FAIL for an
  // over-long name stays distinct from the parser's DISP_E_EXCEPTION.
  return SUCCEEDED(hr) ? ParseRegistryScript(expanded.Data(), script) : hr;
}

// Builds the text Tree must give for one class. A className of X starts it with "Orvantis.X.1 = 'X
// Class'", followed by the unversioned name, whose CurVer points back to Orvantis.X.1, and then
// the class's entries below CLSID. The order is that of the script, since Tree prints items as
// they are linked, so moving an entry in a script means moving it here too.
std::string Expected(const ProductScript& s) {
  std::string name = s.className;
  std::wstring clsidText = GuidText(*s.clsid), libidText = GuidText(LIBID_ORVANTISLib);
  std::string clsid(clsidText.begin(), clsidText.end()), libid(libidText.begin(), libidText.end());
  std::string progId = "Orvantis." + name, cls = name + " Class";
  return progId + ".1 = '" + cls + "'\n"
         "  CLSID = '" + clsid + "'\n" +
         progId + " = '" + cls + "'\n"
         "  CLSID = '" + clsid + "'\n"
         "  CurVer = '" + progId + ".1'\n"
         "NoRemove CLSID\n"
         "  ForceRemove " + clsid + " = '" + cls + "'\n"
         "    ProgID = '" + progId + ".1'\n"
         "    VersionIndependentProgID = '" + progId + "'\n"
         "    ForceRemove Programmable\n"
         "    InprocServer32 = 'C:\\It's\\Orvantis.dll'\n"
         "      val ThreadingModel = 'Apartment'\n"
         "    TypeLib = '" + libid + "'\n";
}

class RegistrarProductScriptTest : public RegistrarTest,
                                   public ::testing::WithParamInterface<ProductScript> {};

// Every entry of the product's scripts, with the GUIDs of the type library, and
// the module path (quotes doubled as the registrar makes it) read back with one quote.
TEST_P(RegistrarProductScriptTest, ParsesIntoTheClassTree) {
  RegistryScript script;
  ASSERT_EQ(S_OK, Parse(ProductScriptText(GetParam().id), &script, L"C:\\It''s\\Orvantis.dll"));
  EXPECT_EQ(HKEY_CLASSES_ROOT, script.Root());
  EXPECT_EQ(Expected(GetParam()), Tree(script));
}

// Truncated and damaged copies of a real script are answered, never crash,
// never leak: each comes back parsed or refused.
TEST_P(RegistrarProductScriptTest, DamagedCopiesAreRefusedCleanly) {
  const std::wstring text = ProductScriptText(GetParam().id);
  const LONG liveBefore = heap::LiveBlocks();
  // The characters with a meaning in the language, plus a null, which ends the text early, and a
  // plain letter, which damages a keyword or delimiter without adding syntax. Where the copy
  // already holds the character it stays undamaged, which is why S_OK is among the accepted
  // answers.
  const wchar_t damage[] = {L'{', L'}', L'\'', L'%', L'=', L' ', L'\\', L'\0', L'x'};
  auto check = [&](const std::wstring& copy, const std::string& what) {
    // Local to each call, so the tree is freed before the next copy and the block count at the end
    // of the test covers every one of them.
    RegistryScript script;
    HRESULT hr = Parse(copy, &script);
    EXPECT_TRUE(hr == S_OK || hr == DISP_E_EXCEPTION || hr == E_FAIL)
        << what << ": 0x" << std::hex << hr;
  };
  for (size_t length = 0; length < text.size(); ++length)
    check(text.substr(0, length), "first " + std::to_string(length) + " characters");
  for (size_t at = 0; at < text.size(); ++at) {
    for (wchar_t c : damage) {
      std::wstring copy = text;
      copy[at] = c;
      check(copy, "character " + std::to_string(at) + " replaced");
    }
  }
  EXPECT_EQ(liveBefore, heap::LiveBlocks()) << "blocks left on the module heap";
}

// Every allocation of replacement and parsing can fail: the answer is then
// E_OUTOFMEMORY, with nothing leaked, until there is memory enough.
TEST_P(RegistrarProductScriptTest, RunningOutOfMemoryFailsCleanly) {
  const std::wstring text = ProductScriptText(GetParam().id);
  const LONG liveBefore = heap::LiveBlocks();
  HRESULT hr = E_OUTOFMEMORY;
  LONG failing = 1;
  // Each round moves the failure one allocation further, and the first answer other than
  // E_OUTOFMEMORY ends the loop. The limit of 1000 keeps a parse that never succeeds from looping
  // forever; hr then still holds the error and the check below reports it.
  for (; hr == E_OUTOFMEMORY && failing < 1000; ++failing) {
    heap::FailAllocation(failing);
    RegistryScript script;
    hr = Parse(text, &script);
    EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << "allocation " << failing << ": 0x" << std::hex << hr;
  }
  // Set back before the checks, so that the setting of the last round does not carry over into
  // later code.
  heap::FailAllocation(0);
  EXPECT_EQ(S_OK, hr) << "still failing after " << failing << " allocations";
  // The loop adds one more after the round that succeeds: success in round 10 leaves 11 here,
  // which passes, while success in round 9 leaves 10, which does not.
  EXPECT_GT(failing, 10) << "the parse made suspiciously few allocations";
  EXPECT_EQ(liveBefore, heap::LiveBlocks()) << "blocks left on the module heap";
}

INSTANTIATE_TEST_SUITE_P(Scripts, RegistrarProductScriptTest, ::testing::ValuesIn(kProductScripts),
                         [](const auto& info) { return std::string(info.param.className); });

struct LanguageCase {
  const char* what;
  const wchar_t* script;
  const char* tree;  // what the parser builds
};

// Two cases are easy to misread. In '%%%module%%%' the pairs are taken from the left: %% gives %,
// %module% gives M and the last %% gives %, so the text is %M%. In '''' the outer quotes delimit
// and the inner two stand for one, so the text is a single quote, which Tree shows as '''. A brace
// with more characters attached, as in {GUID}, belongs to a name; one standing alone opens or
// closes a block.
const LanguageCase kLanguageCases[] = {
    {"keywords in other case", L"hkcr { noremove A { FORCEREMOVE B = S 'b' { VAL v = s 'x' } } }",
     "NoRemove A\n  ForceRemove B = 'b'\n    val v = 'x'\n"},
    {"quoted names and doubled quotes", L"HKCR { 'Two words' = s 'it''s ''quoted''' { val 'v w' = s '''' } }",
     "Two words = 'it's 'quoted''\n  val v w = '''\n"},
    {"keywords as quoted key names", L"HKCR { 'val' 'NoRemove' 's' }", "val\nNoRemove\ns\n"},
    {"a bare name that starts with a brace", L"HKCR { {GUID} { } }", "{GUID}\n"},
    {"a value named like a keyword, and the default value", L"HKCR { K { val s = s '1' val '' = s '2' } }",
     "K\n  val s = '1'\n  val  = '2'\n"},
    {"tabs, CR and LF separate tokens", L"HKCR\r\n{\r\n\tA\r\n\t{\r\n\t\tval\tv\t=\ts\t'x'\r\n\t}\r\n}\r\n",
     "A\n  val v = 'x'\n"},
    {"%% gives one percent sign, %module% any case", L"HKCR { 'A%%' = s '%%%module%%%' }", "A% = '%M%'\n"},
    {"texts may span separators and braces", L"HKCR { A = s '{ } = s \r\n' }", "A = '{ } = s \r\n'\n"},
    {"other root keys", L"HKEY_CURRENT_USER { A }", "A\n"},
    {"an empty block", L"HKCR { }", ""},
};

// GoogleTest finds this by its name and argument types and uses it to show the parameter; without
// it the struct would be printed as raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.what; }

class RegistrarLanguageTest : public RegistrarTest,
                              public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(RegistrarLanguageTest, BuildsTree) {
  RegistryScript script;
  ASSERT_EQ(S_OK, Parse(GetParam().script, &script)) << GetParam().what;
  EXPECT_EQ(GetParam().tree, Tree(script)) << GetParam().what;
}

// No name generator is given, as the descriptions hold spaces and signs that test names may not
// contain. The cases are numbered instead, and `what` in the messages tells them apart.
INSTANTIATE_TEST_SUITE_P(Cases, RegistrarLanguageTest, ::testing::ValuesIn(kLanguageCases));

// The root block counts as the first level, so the first loop starts at 1 and adds one key fewer
// than there are blocks. A depth of 3 gives "HKCR { K { K { } } }".
std::wstring Nested(int depth) {
  std::wstring text = L"HKCR {";
  for (int i = 1; i < depth; ++i) text += L" K {";
  for (int i = 0; i < depth; ++i) text += L" }";
  return text;
}

TEST_F(RegistrarTest, NestingIsBounded) {
  RegistryScript script;
  EXPECT_EQ(S_OK, Parse(Nested(kMaxScriptDepth), &script)) << kMaxScriptDepth << " levels";
  EXPECT_EQ(DISP_E_EXCEPTION, Parse(Nested(kMaxScriptDepth + 1), &script))
      << kMaxScriptDepth + 1 << " levels";
  // Far deeper than any stack would take if the parser recursed before counting.
  EXPECT_EQ(DISP_E_EXCEPTION, Parse(L"HKCR " + std::wstring(200000, L'{'), &script));
  // The spaces make each brace a token of its own, where the unbroken run above can be read as one
  // long name.
  std::wstring opens;
  for (int i = 0; i < 100000; ++i) opens += L" {";
  EXPECT_EQ(DISP_E_EXCEPTION, Parse(L"HKCR" + opens, &script));
}

TEST_F(RegistrarTest, LongScriptsParseAndFree) {
  const LONG liveBefore = heap::LiveBlocks();
  std::wstring text = L"HKCR {";
  for (int i = 0; i < 50000; ++i) text += L" K" + std::to_wstring(i) + L" = s 'v'";
  text += L" }";
  {
    // The inner scope destroys the script before the blocks are counted again. The 50000 keys are
    // siblings in one list, so this covers length as the test above covers depth.
    RegistryScript script;
    ASSERT_EQ(S_OK, Parse(text, &script));
    int count = 0;
    for (const ScriptItem* item = script.Items(); item; item = item->next) ++count;
    EXPECT_EQ(50000, count);
  }
  EXPECT_EQ(liveBefore, heap::LiveBlocks());
}

// The script is a std::wstring and not a pointer because some cases are put together at run time
// from repeated characters.
struct MalformedCase {
  const char* what;
  std::wstring script;
  HRESULT expected;
};

// DISP_E_EXCEPTION is the answer to every case but one. The two long names mark the boundary: 31
// characters are still looked up and refused as undefined, while 32 are too many for a name and
// give E_FAIL before any lookup matters.
const MalformedCase kMalformedCases[] = {
    {"missing opening brace", L"HKCR\r\n\tA = s 'a'\r\n}", DISP_E_EXCEPTION},
    {"unbalanced closing brace", L"HKCR { A = s 'a' B } }", DISP_E_EXCEPTION},
    {"missing closing brace", L"HKCR { A { B }", DISP_E_EXCEPTION},
    {"backslash in a bare key name", L"HKCR { A\\B }", DISP_E_EXCEPTION},
    {"backslash in a quoted key name", L"HKCR { 'A\\B' }", DISP_E_EXCEPTION},
    {"missing = after a value name", L"HKCR { A { val v s 'x' } }", DISP_E_EXCEPTION},
    {"missing = after a key name", L"HKCR { A s 'x' }", DISP_E_EXCEPTION},
    {"unknown root key", L"HKXX { A }", DISP_E_EXCEPTION},
    {"no root key", L"{ A }", DISP_E_EXCEPTION},
    {"empty script", L"", DISP_E_EXCEPTION},
    {"text after the root block", L"HKCR { A } B", DISP_E_EXCEPTION},
    {"second root block", L"HKCR { A } HKCR { B }", DISP_E_EXCEPTION},
    {"undefined %NAME%", L"HKCR { A = s '%NOPE%' }", DISP_E_EXCEPTION},
    {"unpaired %", L"HKCR { A = s '100%' }", DISP_E_EXCEPTION},
    {"31-character name, undefined", L"HKCR { A = s '%" + std::wstring(31, L'N') + L"%' }", DISP_E_EXCEPTION},
    {"32-character name", L"HKCR { A = s '%" + std::wstring(32, L'N') + L"%' }", E_FAIL},
    {"missing closing quote", L"HKCR { A = s 'abc }", DISP_E_EXCEPTION},
    {"type other than s", L"HKCR { A = d '5' }", DISP_E_EXCEPTION},
    {"unquoted text", L"HKCR { A = s abc }", DISP_E_EXCEPTION},
    {"value without text", L"HKCR { A { val v = s } }", DISP_E_EXCEPTION},
    {"empty key name", L"HKCR { '' }", DISP_E_EXCEPTION},
    {"keyword as a bare key name", L"HKCR { s }", DISP_E_EXCEPTION},
    {"modifier on a value", L"HKCR { A { NoRemove val v = s 'x' } }", DISP_E_EXCEPTION},
    {"two modifiers", L"HKCR { NoRemove ForceRemove A }", DISP_E_EXCEPTION},
    {"modifier without a name", L"HKCR { NoRemove }", DISP_E_EXCEPTION},
    {"block without a name", L"HKCR { { A } }", DISP_E_EXCEPTION},
    {"block after a value", L"HKCR { A { val v = s 'x' { } } }", DISP_E_EXCEPTION},
    {"= without a name", L"HKCR { = s 'x' }", DISP_E_EXCEPTION},
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.what; }

class RegistrarMalformedTest : public RegistrarTest,
                               public ::testing::WithParamInterface<MalformedCase> {};

// Refused before anything is written: the scratch key stays empty.
TEST_P(RegistrarMalformedTest, IsRefusedWithoutWriting) {
  ScratchKey scratch;
  // Many of the cases name a key A as well, so a script applied even in part would show:
  // registering could change the text "before", and removing could delete the key.
  CreateKey(scratch.Get(), L"A", L"before");
  const std::string before = Dump(scratch.Get());
  // Removal has to refuse the same scripts with the same error. Both modes use one scratch key,
  // and the dump is compared after each, so a change is reported under the mode that made it.
  for (ScriptMode mode : {ScriptMode::Register, ScriptMode::Unregister}) {
    EXPECT_EQ(GetParam().expected, RunScript(scratch.Get(), GetParam().script, mode))
        << GetParam().what << (mode == ScriptMode::Register ? " (registering)" : " (removing)");
    EXPECT_EQ(before, Dump(scratch.Get())) << GetParam().what;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistrarMalformedTest, ::testing::ValuesIn(kMalformedCases));

}  // namespace
}  // namespace orvantis::registrar::testing
