/*
 * Cuts a fixture line into tokens and converts token values into numbers and UTF-16 text.
 * SplitLine skips blanks and has ReadValue take the next word, then calls it again for the value
 * when an '=' follows. ReadNumber and ReadText are separate steps that work on values already
 * split.
 */
#include "sim/FixtureLine.h"

#include <cstdint>

namespace sim {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads a value starting at `i`: a quoted text up to the next lone '"' (in
// which '""' stands for one '"'), or a bare run of characters up to the next
// blank (or '=' when `stopAtEquals`).
bool ReadValue(const std::string& line, std::size_t& i, bool stopAtEquals, std::string& value,
               std::string& error) {
  if (i < line.size() && line[i] == '"') {
    value.clear();
    std::size_t close = i;
    // Each pass copies the text up to the next quote. For a doubled quote one quote is added and
    // `close` moves to the second, so the search resumes behind it: "a""b" reads as a"b.
    for (;;) {
      std::size_t from = close + 1;
      close = line.find('"', from);
      if (close == std::string::npos) {
        error = "missing closing quote";
        return false;
      }
      value.append(line, from, close - from);
      if (close + 1 >= line.size() || line[close + 1] != '"') break;
      value += '"';
      ++close;
    }
    i = close + 1;
    if (i < line.size() && !IsSpace(line[i])) {
      error = "text right after a closing quote";
      return false;
    }
    return true;
  }
  std::size_t start = i;
  while (i < line.size() && !IsSpace(line[i]) && !(stopAtEquals && line[i] == '=')) {
    if (line[i] == '"') {
      error = "quote inside a word";
      return false;
    }
    ++i;
  }
  value = line.substr(start, i - start);
  return true;
}

}  // namespace

bool SplitLine(const std::string& line, std::vector<Token>& tokens, std::string& error) {
  tokens.clear();
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    // Only a '#' that begins a token ends the line; a#b stays one word.
    if (i == line.size() || line[i] == '#') return true;
    Token token;
    bool quoted = line[i] == '"';
    if (!ReadValue(line, i, true, token.value, error)) return false;
    if (!quoted && i < line.size() && line[i] == '=') {
      if (token.value.empty()) {
        error = "'=' without a key";
        return false;
      }
      token.key = token.value;
      ++i;
      // Further equals signs belong to the value: a=b=c gives key a and value b=c. Nothing after
      // the '=' gives an empty value.
      if (!ReadValue(line, i, false, token.value, error)) return false;
    }
    tokens.push_back(token);
  }
}

bool ReadNumber(const std::string& text, DWORD& value) {
  std::uint64_t result = 0;
  std::size_t i = 0;
  unsigned base = 10;
  // A bare 0x is too short for this test, so it is read as decimal and refused at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  }
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    result = result * base + digit;
    // Testing after each digit keeps the 64-bit result small enough that the next multiplication
    // cannot overflow.
    if (result > 0xFFFFFFFFu) return false;
  }
  value = static_cast<DWORD>(result);
  return true;
}

bool ReadText(const std::string& utf8, std::wstring& text) {
  text.clear();
  // MultiByteToWideChar fails on a length of zero, so empty text is settled before it.
  if (utf8.empty()) return true;
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                   static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) return false;
  text.resize(length);
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      &text[0], length);
  return true;
}

}  // namespace sim
