/*
 * Recursive descent with one token of lookahead: on success a parse method leaves Current at the
 * first token it did not use. Items are linked into the tree before they are filled in, so after a
 * failure even a half-read item can be reached from the first pointer and freed. The caller's
 * RegistryScript is assigned only after the whole text has parsed.
 */
#include "ScriptParser.h"

#include "RegistrarSteps.h"
#include "ScriptTokenizer.h"

namespace orvantis::registrar {
namespace {

bool FindRoot(const Token& token, HKEY* root) {
  // Built on each call: a static table of HKEY casts would need a dynamic
  // initialiser, and the DLL runs none.
  const struct { const WCHAR* name; HKEY key; } roots[] = {
      {L"HKCR", HKEY_CLASSES_ROOT},  {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {L"HKCU", HKEY_CURRENT_USER},  {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {L"HKU", HKEY_USERS},          {L"HKEY_USERS", HKEY_USERS},
  };
  for (const auto& entry : roots) {
    if (token.IsKeyword(entry.name)) {
      *root = entry.key;
      return true;
    }
  }
  return false;
}

// Bare, these words cannot name a key: `s { }` is malformed, while `'s' { }` makes a key named s.
bool IsReservedWord(const Token& token) {
  return token.IsKeyword(L"NoRemove") || token.IsKeyword(L"ForceRemove") ||
         token.IsKeyword(L"val") || token.IsKeyword(L"s");
}

bool ContainsBackslash(const WCHAR* text) {
  for (; *text; ++text)
    if (*text == L'\\') return true;
  return false;
}

class Parser {
public:
  explicit Parser(const WCHAR* text) : Tokens(text) {}

  HRESULT Parse(HKEY* root, ScriptItem** items) {
    HRESULT hr = Advance();
    if (FAILED(hr)) return hr;
    if (!FindRoot(Current, root)) return DISP_E_EXCEPTION;
    if (FAILED(hr = Advance())) return hr;
    if (FAILED(hr = ParseBlock(1, items))) return hr;
    // The root block must end the script; a second root after it is malformed.
    return Current.kind == TokenKind::End ? S_OK : DISP_E_EXCEPTION;
  }

private:
  HRESULT Advance() { return Tokens.Next(&Current); }

  // At "{"; leaves the token after the matching "}". The items are linked into
  // `*first` as they are made, so the caller frees them whatever happens.
  HRESULT ParseBlock(int depth, ScriptItem** first) {
    // The root block has depth 1, so 64 nested blocks pass and the 65th fails. This also bounds
    // the recursion of the code that later walks or frees the tree.
    if (Current.kind != TokenKind::OpenBrace || depth > kMaxScriptDepth) return DISP_E_EXCEPTION;
    HRESULT hr = Advance();
    // Points at the link the next item goes into: first the caller's pointer, then the `next` of
    // the latest item. This keeps script order without a special case for the first item.
    ScriptItem** slot = first;
    while (SUCCEEDED(hr) && Current.kind != TokenKind::CloseBrace) {
      if (Current.kind == TokenKind::End) return DISP_E_EXCEPTION;
      hr = ParseItem(depth, slot);
      // The link is still null when the item could not be allocated; the failed result then ends
      // the loop.
      if (*slot) slot = &(*slot)->next;
    }
    return SUCCEEDED(hr) ? Advance() : hr;
  }

  HRESULT ParseItem(int depth, ScriptItem** slot) {
    auto* item = new ScriptItem;
    if (!item) return E_OUTOFMEMORY;
    *slot = item;
    steps::Add(steps::Step::Items);

    HRESULT hr;
    if (Current.IsKeyword(L"val")) {
      item->isValue = true;
      if (FAILED(hr = Advance())) return hr;
      // Keywords are words too, so `val val = s 'x'` names a value val. Lone braces and equals
      // signs have their own kinds and are refused.
      if (Current.kind != TokenKind::Word && Current.kind != TokenKind::Text) return DISP_E_EXCEPTION;
      if (FAILED(hr = TakeText(&item->name))) return hr;
      if (Current.kind != TokenKind::Equals) return DISP_E_EXCEPTION;
      return ParseStringValue(&item->text);
    }

    if (Current.IsKeyword(L"NoRemove")) item->modifier = KeyModifier::NoRemove;
    if (Current.IsKeyword(L"ForceRemove")) item->modifier = KeyModifier::ForceRemove;
    // Only one modifier is taken. In `NoRemove ForceRemove X` the second is a reserved word where
    // the name should be, so the item is malformed.
    if (item->modifier != KeyModifier::None && FAILED(hr = Advance())) return hr;

    bool bareName = Current.kind == TokenKind::Word && !IsReservedWord(Current);
    if (!bareName && Current.kind != TokenKind::Text) return DISP_E_EXCEPTION;
    if (FAILED(hr = TakeText(&item->name))) return hr;
    // An empty name would open the parent key itself, and a backslash would let one item reach
    // several levels down.
    if (!item->name[0] || ContainsBackslash(item->name)) return DISP_E_EXCEPTION;

    if (Current.kind == TokenKind::Equals && FAILED(hr = ParseStringValue(&item->text))) return hr;
    // The text and the block are both optional, but the text comes first; after a block, an equals
    // sign would be read as the next item and fail.
    if (Current.kind == TokenKind::OpenBrace) return ParseBlock(depth + 1, &item->children);
    return S_OK;
  }

  // At "="; reads "s 'text'" and leaves the token after the text.
  HRESULT ParseStringValue(WCHAR** text) {
    HRESULT hr = Advance();
    if (FAILED(hr)) return hr;
    if (!Current.IsKeyword(L"s")) return DISP_E_EXCEPTION;
    if (FAILED(hr = Advance())) return hr;
    if (Current.kind != TokenKind::Text) return DISP_E_EXCEPTION;
    return TakeText(text);
  }

  // Copies the current token's text and moves on.
  HRESULT TakeText(WCHAR** text) {
    *text = CopyTokenText(Current);
    if (!*text) return E_OUTOFMEMORY;
    // Advance overwrites Current, so the copy has to be made before it.
    return Advance();
  }

  ScriptTokenizer Tokens;
  Token Current;
};

}  // namespace

HRESULT ParseRegistryScript(const WCHAR* text, RegistryScript* out) {
  HKEY root = nullptr;
  ScriptItem* items = nullptr;
  HRESULT hr = Parser(text).Parse(&root, &items);
  if (FAILED(hr)) {
    FreeItems(items);
    return hr;
  }
  out->Assign(root, items);
  return S_OK;
}

}  // namespace orvantis::registrar
