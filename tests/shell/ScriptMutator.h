// A seeded mutation engine for registry scripts: from the product's two real
// scripts, and from mutants that parsed, it makes new inputs by replacing,
// inserting, deleting, duplicating and splicing characters, tokens and lines.
// The same seed gives the same inputs, so a failure reproduces by its number.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace orvantis::stress {

class ScriptMutator {
public:
  ScriptMutator(unsigned seed, std::vector<std::wstring> seeds);

  // The next input: one to four mutations of a seed or of a kept mutant.
  std::wstring Next();
  // Offers an input that parsed to the pool later inputs are made from.
  void Keep(const std::wstring& input);

private:
  void Mutate(std::wstring* text);
  size_t Position(const std::wstring& text);
  const std::wstring& AnySeed();
  std::wstring Line(const std::wstring& text);

  std::mt19937 random_;
  std::vector<std::wstring> seeds_;
  std::vector<std::wstring> kept_;
};

// The input as one line of C++ string literal, for a failure message from
// which a regression case can be written.
std::string Printable(const std::wstring& text);

}  // namespace orvantis::stress
