// Registry scripts stored as REGISTRY resources of a module, run with MODULE
// standing for the module's short path.
#pragma once

#include <windows.h>

#include "ScriptWriter.h"
#include "TextBuffer.h"

namespace orvantis::registrar {

// The REGISTRY resource `id` of the file `filePath` (opened as a data file),
// turned from ANSI into UTF-16. Failures to open the file or to find or load the
// resource give the system's last error; E_OUTOFMEMORY when the text cannot be
// prepared.
HRESULT LoadScriptResource(const WCHAR* filePath, UINT id, TextBuffer* text);

// Runs script `id` of `module` in `mode`, MODULE being the module's short path
// with its quotes doubled. `redirectedRoot`: see RunScriptText.
HRESULT RunModuleScript(HMODULE module, UINT id, ScriptMode mode, HKEY redirectedRoot = nullptr);

}  // namespace orvantis::registrar
