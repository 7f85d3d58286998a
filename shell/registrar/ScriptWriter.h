// Applies a parsed registry script to the registry, in registration or removal
// mode.
#pragma once

#include <windows.h>

#include "ScriptTree.h"

namespace orvantis::registrar {

enum class ScriptMode { Register, Unregister, UnregisterClassKeys };

// Runs the script's items below `root` (normally script.Root(); tests pass a
// scratch key).
//
// Registration, per key item in script order, depth first: a ForceRemove key is
// first deleted with its subtree (never one named CLSID or TYPELIB); the key is
// opened with full access, else for reading, else created; its default value
// and its block are written. A value item writes its REG_SZ value. A key that
// can be neither opened nor created, or a value that cannot be written, fails
// the script with DISP_E_EXCEPTION, after the whole script has been run in
// removal mode to take out what was written.
//
// Removal, per key item: a missing key is skipped with its block; otherwise the
// block is removed (value items delete their values), then the key is deleted
// unless it is NoRemove. A ForceRemove key goes with its whole subtree (again
// never CLSID or TYPELIB); any other key only when no subkeys of other software
// remain below it, and otherwise loses just the default value the script gave
// it. Removal always returns S_OK.
//
// Removal of the class keys alone (UnregisterClassKeys) removes, of the items at
// the script's top level, only those named CLSID: the part of HKCR that each
// registry view of a 64-bit Windows keeps for itself. The keys beside it, such
// as ProgIDs, are shared by both views and stay.
HRESULT ApplyScript(const RegistryScript& script, HKEY root, ScriptMode mode);

}  // namespace orvantis::registrar
