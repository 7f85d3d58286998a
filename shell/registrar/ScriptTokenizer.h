// Splits a registry script into tokens. Tokens are separated by blanks, tabs,
// carriage returns and line feeds; a text in single quotes is one token, with
// two quotes in a row standing for one inside it. The text ends at its null.
#pragma once

#include <windows.h>
#include <cstddef>

namespace orvantis::registrar {

enum class TokenKind {
  End,         // no more text
  Word,        // a bare word, including keywords
  Text,        // a quoted text; `start` points past the opening quote, quotes still doubled
  OpenBrace,   // "{" standing alone
  CloseBrace,  // "}" standing alone
  Equals,      // "=" standing alone
};

struct Token {
  TokenKind kind = TokenKind::End;
  const WCHAR* start = nullptr;
  size_t length = 0;

  // Without regard to (ASCII) case; quoted texts are never keywords.
  bool IsKeyword(const WCHAR* keyword) const;
};

class ScriptTokenizer {
public:
  explicit ScriptTokenizer(const WCHAR* text) : Cursor(text) {}

  // DISP_E_EXCEPTION for a text whose closing quote is missing.
  HRESULT Next(Token* token);

private:
  HRESULT Scan(Token* token);

  const WCHAR* Cursor;
};

// The characters of a quoted text with doubled quotes made single, null-terminated,
// on the module heap (free with heap::Free); null when memory runs out.
WCHAR* CopyTokenText(const Token& token);

}  // namespace orvantis::registrar
