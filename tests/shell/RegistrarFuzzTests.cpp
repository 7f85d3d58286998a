// Registrar fuzzing: a seeded mutation loop over scripts derived from the
// product's two real ones, run through the replacement step and the parser
// alone, and through the whole registrar against a scratch key. Nothing may
// crash, hang or leak; every result is one the registrar may give; a parsed
// script prints back into the same tree; a malformed script fails and leaves
// the registry as it was.
//
// Each input is bounded by the work it costs, not by time: the registrar's
// counted steps (characters read and copied, tokens, items made, registry
// entries touched) may not exceed a fixed number per character of the input,
// which a path that grows faster than the script passes on the long inputs
// the mutator makes. Times are printed as figures only; InputWatch names an
// input that never finishes.
//
// Each run covers a fixed number of inputs from a fixed seed, the same on any
// machine; ORVANTIS_FUZZ_SEED and ORVANTIS_FUZZ_INPUTS change them. The inputs
// follow from the seed alone, so a failure, which names the seed and the
// input's number, reproduces.
#include <algorithm>
#include <set>

#include "InputWatch.h"
#include "ScriptMutator.h"
#include "shell/RegistrarTestSupport.h"
#include "shell/registrar/RegistrarSteps.h"
#include "shell/registrar/ScriptParser.h"

namespace orvantis::stress {
namespace {

using namespace registrar;
using registrar::testing::Dump;
using registrar::testing::ProductScriptText;

constexpr long kCiParserInputs = 100000;
constexpr long kCiWriterInputs = 2000;
constexpr unsigned kCiSeed = 20260501;
constexpr int kMostReported = 5;

// The work one input may cost: kMostStepsPerCharacter for each character up
// to its first null (where the registrar stops reading), plus kStepsForAnyInput.
// The dearest linear input, a text of nothing but %MODULE%, which the
// replacement quadruples, costs the writer's check (three expansions and
// parses, registration and removal) about 47 steps per character; a path that
// grows faster than its input passes the bound once inputs are long.
constexpr ULONG kMostStepsPerCharacter = 64;
constexpr ULONG kStepsForAnyInput = 512;

size_t ReadLength(const std::wstring& input) { return std::min(input.find(L'\0'), input.size()); }

ULONG MostSteps(const std::wstring& input) {
  return kMostStepsPerCharacter * static_cast<ULONG>(ReadLength(input)) + kStepsForAnyInput;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

long Setting(const char* name, long ciDefault) {
  const char* text = std::getenv(name);
  long value = text ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? value : ciDefault;
}

// MODULE as the product gives it: a short path with its quotes doubled.
const wchar_t kModule[] = L"C:\\PROGRA~1\\Bob''s\\ORVANT~1.DLL";

// The replacement step: S_OK and the expanded text, or its failure.
HRESULT Expand(const std::wstring& input, TextBuffer* expanded) {
  const Replacement module = {L"MODULE", kModule};
  return ExpandReplacements(input.c_str(), input.size(), &module, 1, expanded);
}

// Whether the replacement step must stop at a name too long for it: the first
// percent-sign pair that is not %% or %MODULE% (up to the first null) encloses
// more than kMaxReplacementName characters.
bool StopsAtOverlongName(const std::wstring& input) {
  const size_t end = std::min(input.find(L'\0'), input.size());
  for (size_t at = 0; at < end; ++at) {
    if (input[at] != L'%') continue;
    const size_t close = input.find(L'%', at + 1);
    if (close == std::wstring::npos || close >= end) return false;
    const std::wstring name = input.substr(at + 1, close - at - 1);
    if (name.size() > kMaxReplacementName) return true;
    if (!name.empty() && lstrcmpiW(name.c_str(), L"MODULE") != 0) return false;
    at = close;
  }
  return false;
}

// --- Printing a tree back as script text ---

std::wstring Quoted(const WCHAR* text) {
  std::wstring out = L"'";
  for (; *text; ++text) out += *text == L'\'' ? L"''" : std::wstring(1, *text);
  return out + L"'";
}

void PrintItems(const ScriptItem* item, int depth, std::wstring* out, int* deepest) {
  *deepest = std::max(*deepest, depth);
  for (; item; item = item->next) {
    if (item->isValue) {
      *out += L"val " + Quoted(item->name) + L" = s " + Quoted(item->text) + L"\n";
      continue;
    }
    if (item->modifier == KeyModifier::NoRemove) *out += L"NoRemove ";
    if (item->modifier == KeyModifier::ForceRemove) *out += L"ForceRemove ";
    *out += Quoted(item->name);
    if (item->text) *out += L" = s " + Quoted(item->text);
    if (item->children) {
      *out += L"\n{\n";
      PrintItems(item->children, depth + 1, out, deepest);
      *out += L"}";
    }
    *out += L"\n";
  }
}

// The script's tree as script text; empty for a tree that breaks the
// parser's rules (a key name that is empty or holds a backslash).
std::wstring Print(const RegistryScript& script, int* deepest) {
  const struct { HKEY key; const wchar_t* name; } roots[] = {
      {HKEY_CLASSES_ROOT, L"HKCR"}, {HKEY_CURRENT_USER, L"HKCU"}, {HKEY_LOCAL_MACHINE, L"HKLM"}, {HKEY_USERS, L"HKU"}};
  std::wstring out;
  for (const auto& root : roots)
    if (root.key == script.Root()) out = root.name;
  out += L"\n{\n";
  *deepest = 0;
  PrintItems(script.Items(), 1, &out, deepest);
  return out + L"}\n";
}

bool KeyNamesValid(const ScriptItem* item) {
  for (; item; item = item->next) {
    if (item->isValue) continue;
    if (!item->name[0] || wcschr(item->name, L'\\') || !KeyNamesValid(item->children)) return false;
  }
  return true;
}

// The paths of the script's NoRemove keys: what a rolled-back registration
// may leave behind.
void NoRemovePaths(const ScriptItem* item, const std::wstring& parent, std::set<std::wstring>* paths) {
  for (; item; item = item->next) {
    if (item->isValue) continue;
    std::wstring path = parent.empty() ? item->name : parent + L"\\" + item->name;
    if (item->modifier == KeyModifier::NoRemove) paths->insert(path);
    NoRemovePaths(item->children, path, paths);
  }
}

std::vector<std::string> Lines(const std::string& dump) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(dump.substr(start, end - start));
  return lines;
}

// --- The loop ---

struct Figures {
  long inputs = 0;
  long parsed = 0;
  long refused = 0;        // DISP_E_EXCEPTION
  long overlongNames = 0;  // E_FAIL from the replacement step
  long writerRefused = 0;  // parsed, but refused by the registry
  double characters = 0;   // read by the registrar, over all inputs
  double steps = 0;        // counted, over all inputs
  double mostStepsPerCharacter = 0;  // over inputs of at least kFigureLength characters
  size_t mostStepsLength = 0;        // that input's length
  size_t longest = 0;
  double slowest = 0;      // seconds
  double seconds = 0;

  // Steps per character are shown for inputs long enough that the fixed work
  // of any input does not dominate.
  static constexpr size_t kFigureLength = 256;
};

class RegistrarFuzz : public registrar::testing::RegistrarTest {
protected:
  void SetUp() override {
    RegistrarTest::SetUp();
    seed_ = static_cast<unsigned>(Setting("ORVANTIS_FUZZ_SEED", kCiSeed));
    seeds_ = {ProductScriptText(IDR_RRASSERVER), ProductScriptText(IDR_RASPORT)};
  }

  // Feeds `inputs` inputs to `check` (which returns a problem, or "") unless
  // too many problems were reported first.
  template <class Check>
  Figures Run(long inputs, Check check) {
    ScriptMutator mutator(seed_, seeds_);
    InputWatch watch(seed_, steps::Total);
    Figures figures;
    const LONG blocksBefore = heap::LiveBlocks();
    LARGE_INTEGER started, before, after;
    QueryPerformanceCounter(&started);
    int reported = 0;
    for (long n = 0; n < inputs; ++n) {
      const std::wstring input = mutator.Next();
      const ULONG mostSteps = MostSteps(input);
      watch.Begin(n, &input, mostSteps);
      const ULONG stepsBefore = steps::Total();
      QueryPerformanceCounter(&before);
      bool keep = false;
      std::string problem = check(input, &figures, &keep);
      QueryPerformanceCounter(&after);
      const ULONG used = steps::Total() - stepsBefore;
      watch.End();
      Count(input, used, Seconds(before, after), &figures);
      if (problem.empty() && used > mostSteps)
        problem = std::to_string(used) + " steps for " + std::to_string(ReadLength(input)) +
                  " characters, more than the " + std::to_string(mostSteps) + " a linear path takes";
      if (problem.empty() && heap::LiveBlocks() != blocksBefore) problem = "module heap blocks left";
      if (!problem.empty()) {
        ADD_FAILURE() << "seed " << seed_ << ", input " << n << ": " << problem << "\n  " << Printable(input);
        if (++reported == kMostReported) break;
      }
      if (keep) mutator.Keep(input);
    }
    QueryPerformanceCounter(&after);
    figures.seconds = Seconds(started, after);
    return figures;
  }

  static void Count(const std::wstring& input, ULONG used, double seconds, Figures* figures) {
    const size_t length = ReadLength(input);
    ++figures->inputs;
    figures->characters += static_cast<double>(length);
    figures->steps += used;
    figures->longest = std::max(figures->longest, length);
    figures->slowest = std::max(figures->slowest, seconds);
    const double perCharacter = static_cast<double>(used) / static_cast<double>(std::max<size_t>(length, 1));
    if (length >= Figures::kFigureLength && perCharacter > figures->mostStepsPerCharacter) {
      figures->mostStepsPerCharacter = perCharacter;
      figures->mostStepsLength = length;
    }
  }

  void Report(const char* what, const Figures& f) {
    std::printf("%s: seed %u, %ld inputs: %ld parsed, %ld refused as malformed, "
                "%ld with an over-long replacement name, %ld refused by the registry\n",
                what, seed_, f.inputs, f.parsed, f.refused, f.overlongNames, f.writerRefused);
    std::printf("  steps per character: %.1f on average, at most %.1f (an input of %zu characters; "
                "the bound is %lu), longest input %zu characters\n",
                f.characters > 0 ? f.steps / f.characters : 0.0, f.mostStepsPerCharacter, f.mostStepsLength,
                static_cast<unsigned long>(kMostStepsPerCharacter), f.longest);
    std::printf("  %.1f s in all, slowest input %.3f s\n", f.seconds, f.slowest);
  }

  unsigned seed_ = 0;
  std::vector<std::wstring> seeds_;
};

// The replacement step and the parser alone.
std::string CheckParse(const std::wstring& input, Figures* figures, bool* keep) {
  TextBuffer expanded;
  HRESULT hr = Expand(input, &expanded);
  if ((hr == E_FAIL) != StopsAtOverlongName(input))
    return hr == E_FAIL ? "E_FAIL without an over-long replacement name" : "an over-long replacement name passed";
  if (hr == E_FAIL) {
    ++figures->overlongNames;
    return "";
  }
  if (hr == DISP_E_EXCEPTION) {
    ++figures->refused;
    return "";
  }
  if (hr != S_OK) return "replacement gave 0x" + std::to_string(static_cast<unsigned long>(hr));

  // A failed parse leaves the script it was given as it was.
  RegistryScript script;
  ParseRegistryScript(L"HKU { Sentinel }", &script);
  const ScriptItem* sentinel = script.Items();
  hr = ParseRegistryScript(expanded.Data(), &script);
  if (hr == DISP_E_EXCEPTION) {
    ++figures->refused;
    if (script.Root() != HKEY_USERS || script.Items() != sentinel) return "a failed parse changed its output";
    return "";
  }
  if (hr != S_OK) return "parse gave 0x" + std::to_string(static_cast<unsigned long>(hr));
  ++figures->parsed;
  *keep = true;

  if (!KeyNamesValid(script.Items())) return "a key name that is empty or holds a backslash was accepted";
  int deepest = 0;
  const std::wstring printed = Print(script, &deepest);
  if (deepest > kMaxScriptDepth) return "nesting of " + std::to_string(deepest) + " accepted";
  RegistryScript again;
  if (ParseRegistryScript(printed.c_str(), &again) != S_OK) return "its printed tree does not parse";
  int deepestAgain = 0;
  if (Print(again, &deepestAgain) != printed) return "its printed tree parses into another tree";
  return "";
}

TEST_F(RegistrarFuzz, ParserAnswersEveryMutant) {
  Figures figures = Run(Setting("ORVANTIS_FUZZ_INPUTS", kCiParserInputs), CheckParse);
  Report("parser", figures);
  EXPECT_GT(figures.parsed, 0);
  EXPECT_GT(figures.refused, 0);
}

// The whole registrar below a scratch key that already holds other entries.
class RegistrarWriterFuzz : public RegistrarFuzz {
protected:
  void SetUp() override {
    RegistrarFuzz::SetUp();
    Seed();
    seeded_ = Dump(root());
  }

  HKEY root() const { return scratch_.Get(); }

  // Entries of other software, some of them named as the scripts name theirs.
  void Seed() {
    using registrar::testing::CreateKey;
    CreateKey(root(), L"Other.App", L"Other");
    CreateKey(root(), L"Other.App\\CLSID", L"{0}");
    CreateKey(root(), L"CLSID\\{00000000-0000-0000-0000-0000000000AA}\\InprocServer32", L"other.dll");
    CreateKey(root(), L"Orvantis.RRASServer\\Extra", L"kept by removal");
  }

  void Restore() {
    RegDeleteTreeW(root(), nullptr);
    Seed();
  }

  std::string CheckWrite(const std::wstring& input, Figures* figures, bool* keep) {
    const Replacement module = {L"MODULE", kModule};
    // What the parser alone makes of it decides what the registrar must do.
    TextBuffer expanded;
    RegistryScript script;
    HRESULT parsed = Expand(input, &expanded);
    if (parsed == S_OK) parsed = ParseRegistryScript(expanded.Data(), &script);

    HRESULT hr = RunScriptText(input.c_str(), input.size(), &module, 1, ScriptMode::Register, root());
    if (FAILED(parsed)) {
      ++(parsed == E_FAIL ? figures->overlongNames : figures->refused);
      if (hr != parsed) return "registration gave 0x" + std::to_string(static_cast<unsigned long>(hr)) +
                                " where parsing gave 0x" + std::to_string(static_cast<unsigned long>(parsed));
      return Dump(root()) == seeded_ ? "" : "a malformed script changed the registry";
    }
    ++figures->parsed;
    *keep = true;
    std::string problem;
    if (hr == DISP_E_EXCEPTION) {
      ++figures->writerRefused;
      problem = CheckRolledBack(script);
    } else if (hr != S_OK) {
      problem = "registration gave 0x" + std::to_string(static_cast<unsigned long>(hr));
    } else if ((hr = RunScriptText(input.c_str(), input.size(), &module, 1, ScriptMode::Unregister, root())) != S_OK) {
      problem = "removal gave 0x" + std::to_string(static_cast<unsigned long>(hr));
    }
    if (Dump(root()) != seeded_) Restore();
    return problem;
  }

  // A registration the registry refused part-way was run again in removal
  // mode: of what it wrote, only its NoRemove keys may be left.
  // Their parents stay too, as keys without values, since they are not empty.
  std::string CheckRolledBack(const RegistryScript& script) {
    std::set<std::wstring> paths;
    NoRemovePaths(script.Items(), L"", &paths);
    std::set<std::string> noRemove, parents;
    for (const std::wstring& path : paths) {
      noRemove.insert(registrar::testing::Narrow(path));
      for (size_t cut = path.find(L'\\'); cut != std::wstring::npos; cut = path.find(L'\\', cut + 1))
        parents.insert(registrar::testing::Narrow(path.substr(0, cut)));
    }
    std::vector<std::string> before = Lines(seeded_);
    for (const std::string& line : Lines(Dump(root()))) {
      if (std::find(before.begin(), before.end(), line) != before.end()) continue;
      std::string key = line.substr(0, line.find(" = "));
      if (!noRemove.count(key) && !(key == line && parents.count(key))) return "left after the roll-back: " + line;
    }
    return "";
  }

  registrar::testing::ScratchKey scratch_;
  std::string seeded_;
};

TEST_F(RegistrarWriterFuzz, RegistrarAnswersEveryMutantBelowAScratchKey) {
  Figures figures = Run(Setting("ORVANTIS_FUZZ_INPUTS", kCiWriterInputs),
                        [this](const std::wstring& input, Figures* f, bool* keep) { return CheckWrite(input, f, keep); });
  Report("parser and writer", figures);
  EXPECT_GT(figures.parsed, 0);
  EXPECT_GT(figures.refused, 0);
}

}  // namespace
}  // namespace orvantis::stress
