// A registry script from text to registry: replacement, parsing, writing.
#pragma once

#include <windows.h>
#include <cstddef>

#include "ScriptReplacements.h"
#include "ScriptWriter.h"

namespace orvantis::registrar {

// Expands `text` (up to `length` characters or its first null), parses it and
// applies it in `mode`. Items go below the script's own root key, or below
// `redirectedRoot` when that is non-null (tests use a scratch key).
// Results: those of ExpandReplacements, ParseRegistryScript and ApplyScript.
HRESULT RunScriptText(const WCHAR* text, size_t length, const Replacement* replacements,
                      size_t replacementCount, ScriptMode mode, HKEY redirectedRoot = nullptr);

}  // namespace orvantis::registrar
