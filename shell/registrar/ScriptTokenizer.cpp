/*
 * Cuts tokens from the text by moving one cursor forward. A token is just a pointer and a length
 * into that text, which must therefore outlive it; CopyTokenText makes the independent copy.
 */
#include "ScriptTokenizer.h"

#include "RegistrarSteps.h"
#include "shell/com/ModuleHeap.h"

namespace orvantis::registrar {
namespace {

bool IsSeparator(WCHAR c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

WCHAR AsciiLower(WCHAR c) { return (c >= L'A' && c <= L'Z') ? static_cast<WCHAR>(c - L'A' + L'a') : c; }

TokenKind KindOfWord(const WCHAR* start, size_t length) {
  // Braces and equals signs count only when alone: `{ab}` and `Name{` are each one word.
  if (length != 1) return TokenKind::Word;
  switch (*start) {
    case L'{': return TokenKind::OpenBrace;
    case L'}': return TokenKind::CloseBrace;
    case L'=': return TokenKind::Equals;
    default: return TokenKind::Word;
  }
}

}  // namespace

bool Token::IsKeyword(const WCHAR* keyword) const {
  if (kind != TokenKind::Word) return false;
  size_t i = 0;
  for (; i < length; ++i)
    if (!keyword[i] || AsciiLower(start[i]) != AsciiLower(keyword[i])) return false;
  // The keyword must end here too, or `va` would match `val`.
  return keyword[i] == L'\0';
}

HRESULT ScriptTokenizer::Next(Token* token) {
  const WCHAR* from = Cursor;
  HRESULT hr = Scan(token);
  steps::Add(steps::Step::Tokens);
  // Counted after a failed scan as well, since those characters were read.
  steps::Add(steps::Step::Characters, static_cast<size_t>(Cursor - from));
  return hr;
}

HRESULT ScriptTokenizer::Scan(Token* token) {
  while (IsSeparator(*Cursor)) ++Cursor;
  if (!*Cursor) {
    *token = Token{TokenKind::End, Cursor, 0};
    return S_OK;
  }

  // A quote opens a text only at the start of a token; `a'b` is a plain word.
  if (*Cursor == L'\'') {
    const WCHAR* start = ++Cursor;
    for (;;) {
      if (!*Cursor) return DISP_E_EXCEPTION;
      if (*Cursor == L'\'') {
        // Looking one ahead stays inside the text, as at worst the final null is there. In
        // `'it''s'` the middle pair is passed over and the last quote ends the text.
        if (Cursor[1] != L'\'') break;
        ++Cursor;  // the first of two quotes; the second is skipped below
      }
      ++Cursor;
    }
    *token = Token{TokenKind::Text, start, static_cast<size_t>(Cursor - start)};
    ++Cursor;  // the closing quote
    return S_OK;
  }

  const WCHAR* start = Cursor;
  while (*Cursor && !IsSeparator(*Cursor)) ++Cursor;
  size_t length = static_cast<size_t>(Cursor - start);
  *token = Token{KindOfWord(start, length), start, length};
  return S_OK;
}

WCHAR* CopyTokenText(const Token& token) {
  auto* copy = static_cast<WCHAR*>(heap::Allocate((token.length + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  steps::Add(steps::Step::Characters, token.length);
  size_t written = 0;
  for (size_t i = 0; i < token.length; ++i) {
    copy[written++] = token.start[i];
    // Scan lets quotes into a text only in pairs, so the one skipped is always the partner: the
    // five characters `it''s` become `it's`.
    if (token.kind == TokenKind::Text && token.start[i] == L'\'') ++i;  // a doubled quote
  }
  copy[written] = L'\0';
  return copy;
}

}  // namespace orvantis::registrar
