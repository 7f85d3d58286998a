/*
 * Runs the three stages strictly in turn: the whole script is expanded and parsed before the first
 * registry access, so a malformed script changes nothing. The root written in the script must be
 * valid even when redirected.
 */
#include "ScriptRunner.h"

#include "ScriptParser.h"
#include "TextBuffer.h"

namespace orvantis::registrar {

HRESULT RunScriptText(const WCHAR* text, size_t length, const Replacement* replacements,
                      size_t replacementCount, ScriptMode mode, HKEY redirectedRoot) {
  TextBuffer expanded;
  HRESULT hr = ExpandReplacements(text, length, replacements, replacementCount, &expanded);
  if (FAILED(hr)) return hr;
  RegistryScript script;
  if (FAILED(hr = ParseRegistryScript(expanded.Data(), &script))) return hr;
  return ApplyScript(script, redirectedRoot ? redirectedRoot : script.Root(), mode);
}

}  // namespace orvantis::registrar
