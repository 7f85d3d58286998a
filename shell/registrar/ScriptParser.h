// Reads a registry script (after replacement) into a RegistryScript, without
// touching the registry.
//
//   script := ROOT block
//   block  := "{" item* "}"
//   item   := "val" name "=" "s" 'text'
//           | [NoRemove | ForceRemove] name ["=" "s" 'text'] [block]
//
// ROOT is HKCR, HKCU, HKLM or HKU (or their HKEY_ forms). Keywords match without
// regard to case; a key named like a keyword is written in quotes. A key name is
// a bare word or a quoted text, never empty and without backslashes; a value
// name may be any word or text ('' names the key's default value).
#pragma once

#include <windows.h>

#include "ScriptTree.h"

namespace orvantis::registrar {

// Blocks nested deeper than this make the script malformed.
constexpr int kMaxScriptDepth = 64;

// S_OK and the parsed script in `out`; DISP_E_EXCEPTION for a malformed script;
// E_OUTOFMEMORY. `text` is null-terminated. On failure `out` is left unchanged.
HRESULT ParseRegistryScript(const WCHAR* text, RegistryScript* out);

}  // namespace orvantis::registrar
