// The lexical layer of the fixture format: one line into words and
// key=value options, and the conversion of values into numbers and texts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sim {

// A word on its own (empty key) or a key=value option. Values may be quoted.
struct Token {
  std::string key;
  std::string value;
};

// Splits one line; a '#' at the start of a token begins a comment.
bool SplitLine(const std::string& line, std::vector<Token>& tokens, std::string& error);

// Decimal or 0x hexadecimal, 0 to 4294967295.
bool ReadNumber(const std::string& text, DWORD& value);

// UTF-8 to UTF-16.
bool ReadText(const std::string& utf8, std::wstring& text);

}  // namespace sim
