#include "ScriptMutator.h"

#include <cstdio>

namespace orvantis::stress {
namespace {

constexpr size_t kMostLength = 1 << 15;
constexpr size_t kMostKept = 512;
// Inputs longer than this are not kept to breed from, so that most stay short.
constexpr size_t kMostKeptLength = 4096;

// Characters that mean something to the tokenizer, the replacement step or
// the registry, and some that mean nothing anywhere.
const wchar_t kCharacters[] = L"{}'=% \t\r\n\\sSvV0aZ.-_\x00e9\x4e2d\xfffd\xd800\xdfff";

// Pieces of the script language and of its edges.
const wchar_t* const kTokens[] = {
    L"{", L"}", L"'", L"''", L"=", L" = s ", L"= s ''", L"val ", L"val '' = s 'x'", L"NoRemove ",
    L"ForceRemove ", L"s", L"S", L"HKCR", L"HKLM", L"HKEY_CURRENT_USER", L"hkcu", L"%MODULE%", L"%module%",
    L"%%", L"%", L"%UNDEFINED%", L"%0123456789012345678901234567890%", L"%01234567890123456789012345678901%",
    L"\\", L"a\\b", L"'a\\b'", L"'it''s'", L"CLSID", L"TypeLib", L"'Programmable'", L" { ", L" } ",
    L"{ { { { ", L"} } } } ", L"\r\n", L"\t", L"=s", L"= 's'", L"x { } ", L"ForceRemove CLSID { }",
};

}  // namespace

ScriptMutator::ScriptMutator(unsigned seed, std::vector<std::wstring> seeds)
    : random_(seed), seeds_(std::move(seeds)) {}

size_t ScriptMutator::Position(const std::wstring& text) {
  return std::uniform_int_distribution<size_t>(0, text.size())(random_);
}

const std::wstring& ScriptMutator::AnySeed() {
  return seeds_[std::uniform_int_distribution<size_t>(0, seeds_.size() - 1)(random_)];
}

// A whole line of `text`, its line end included.
std::wstring ScriptMutator::Line(const std::wstring& text) {
  size_t at = Position(text);
  size_t start = text.rfind(L'\n', at == 0 ? 0 : at - 1);
  start = start == std::wstring::npos ? 0 : start + 1;
  size_t end = text.find(L'\n', at);
  end = end == std::wstring::npos ? text.size() : end + 1;
  return start < end ? text.substr(start, end - start) : L"";
}

void ScriptMutator::Mutate(std::wstring* text) {
  std::wstring& t = *text;
  const size_t at = Position(t);
  const size_t span = std::uniform_int_distribution<size_t>(1, 24)(random_);
  switch (std::uniform_int_distribution<int>(0, 9)(random_)) {
    case 0:  // replace a character
      if (at < t.size()) t[at] = kCharacters[random_() % (sizeof kCharacters / sizeof *kCharacters - 1)];
      break;
    case 1:  // insert a character, once in a while a null that ends the text early
      t.insert(at, 1, random_() % 64 ? kCharacters[random_() % (sizeof kCharacters / sizeof *kCharacters - 1)]
                                     : L'\0');
      break;
    case 2:
    case 3:  // insert a token
      t.insert(at, kTokens[random_() % (sizeof kTokens / sizeof *kTokens)]);
      break;
    case 4:  // delete a range
      t.erase(at, span);
      break;
    case 5: {  // duplicate a range elsewhere
      std::wstring piece = t.substr(at, span * 4);
      t.insert(Position(t), piece);
      break;
    }
    case 6: {  // swap two lines
      std::wstring first = Line(t), second = Line(t);
      size_t a = t.find(first), b = t.find(second);
      if (a != std::wstring::npos && b != std::wstring::npos && a + first.size() <= b) {
        t.replace(b, second.size(), first);
        t.replace(a, first.size(), second);
      }
      break;
    }
    case 7:  // splice in a line of a seed
      t.insert(at, Line(AnySeed()));
      break;
    case 8:  // truncate
      t.resize(at);
      break;
    case 9: {  // a name around the registry's limits: 255 for a key, 16383 for a value
      size_t length = random_() % 16 ? std::uniform_int_distribution<size_t>(250, 260)(random_)
                                     : std::uniform_int_distribution<size_t>(16380, 16390)(random_);
      t.insert(at, std::wstring(length, L'k'));
      break;
    }
  }
  if (t.size() > kMostLength) t.resize(kMostLength);
}

std::wstring ScriptMutator::Next() {
  std::wstring input = !kept_.empty() && random_() % 2 ? kept_[random_() % kept_.size()] : AnySeed();
  for (int n = std::uniform_int_distribution<int>(1, 4)(random_); n > 0; --n) Mutate(&input);
  return input;
}

void ScriptMutator::Keep(const std::wstring& input) {
  if (input.size() > kMostKeptLength) return;
  if (kept_.size() < kMostKept)
    kept_.push_back(input);
  else
    kept_[random_() % kMostKept] = input;
}

std::string Printable(const std::wstring& text) {
  std::string out = "L\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\x%04x\"L\"", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out + "\"";
}

}  // namespace orvantis::stress
