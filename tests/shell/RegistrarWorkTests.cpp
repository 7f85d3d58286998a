// The registrar's counted work grows linearly with the script: for each shape
// of script, registering and removing it below a scratch key costs about as
// many steps (characters read and copied, tokens, items, registry entries) per
// character when the shape is repeated four times as often. The fuzzer bounds
// the same counts per character on random inputs; these shapes repeat one
// construct many times, which random inputs seldom do.
#include <functional>

#include "shell/RegistrarTestSupport.h"
#include "shell/registrar/RegistrarSteps.h"

namespace orvantis::stress {
namespace {

using namespace registrar;

// How much the steps per character may grow from the short form of a shape to
// the long one: the expansion buffer grows by doubling, so the characters it
// moves are uneven; a path quadratic in the repeats grows them fourfold.
constexpr double kMostGrowth = 1.25;
constexpr int kSmall = 100;

std::wstring Repeated(int count, const std::function<std::wstring(int)>& piece) {
  std::wstring text;
  for (int i = 0; i < count; ++i) text += piece(i);
  return text;
}

const struct Shape {
  const char* name;
  std::function<std::wstring(int)> script;  // the shape with `n` repeats
} kShapes[] = {
    {"sibling keys", [](int n) { return L"HKCU { " + Repeated(n, [](int i) { return L"k" + std::to_wstring(i) + L" "; }) + L"}"; }},
    {"keys with blocks", [](int n) { return L"HKCU { " + Repeated(n, [](int i) { return L"k" + std::to_wstring(i) + L" { a = s 'x' } "; }) + L"}"; }},
    {"values", [](int n) { return L"HKCU { k { " + Repeated(n, [](int i) { return L"val v" + std::to_wstring(i) + L" = s 'x' "; }) + L"} }"; }},
    {"ForceRemove keys", [](int n) { return L"HKCU { " + Repeated(n, [](int i) { return L"ForceRemove f" + std::to_wstring(i) + L" { x } "; }) + L"}"; }},
    {"a long text", [](int n) { return L"HKCU { k = s '" + std::wstring(40 * n, L'x') + L"' }"; }},
    {"doubled quotes", [](int n) { return L"HKCU { k = s '" + Repeated(n, [](int) { return L"''"; }) + L"' }"; }},
    {"replacements", [](int n) { return L"HKCU { k = s '" + Repeated(n, [](int) { return L"%MODULE%"; }) + L"' }"; }},
    {"percent signs", [](int n) { return L"HKCU { k = s '" + Repeated(n, [](int) { return L"a%%"; }) + L"' }"; }},
    {"blanks", [](int n) { return L"HKCU" + std::wstring(40 * n, L' ') + L"{ k }"; }},
    {"a malformed tail", [](int n) { return L"HKCU { " + Repeated(n, [](int i) { return L"k" + std::to_wstring(i) + L" "; }) + L"= }"; }},
};

class RegistrarWork : public registrar::testing::RegistrarTest {
protected:
  // Steps of registering the script and removing it again.
  ULONG Work(const std::wstring& script) {
    const ULONG before = steps::Total();
    if (registrar::testing::RunScript(scratch_.Get(), script, ScriptMode::Register) == S_OK)
      registrar::testing::RunScript(scratch_.Get(), script, ScriptMode::Unregister);
    return steps::Total() - before;
  }

  registrar::testing::ScratchKey scratch_;
};

TEST_F(RegistrarWork, GrowsLinearlyWithTheScript) {
  for (const Shape& shape : kShapes) {
    const std::wstring small = shape.script(kSmall), large = shape.script(4 * kSmall);
    const ULONG smallSteps = Work(small), largeSteps = Work(large);
    const double smallRate = static_cast<double>(smallSteps) / small.size();
    const double largeRate = static_cast<double>(largeSteps) / large.size();
    std::printf("%-18s %6zu characters: %.1f steps each; %6zu characters: %.1f steps each\n", shape.name,
                small.size(), smallRate, large.size(), largeRate);
    EXPECT_LE(largeRate, kMostGrowth * smallRate)
        << shape.name << ": " << smallSteps << " steps for " << small.size() << " characters, " << largeSteps
        << " for " << large.size();
  }
}

}  // namespace
}  // namespace orvantis::stress
