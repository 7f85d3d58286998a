// Registration of the type library that the module carries (or that lies
// beside it as a .tlb file).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "platform/Owners.h"

namespace orvantis::registrar {

// Room for the module path with its ending replaced by ".tlb".
constexpr size_t kTypeLibraryPathChars = MAX_PATH + 4;

// Loads the type library from the module's own file (long path), else from the
// file of the same path with the ending from the file name's last full stop
// replaced by ".tlb" (appended when the name has none). `path` is the file that
// worked. Loading never registers anything by itself.
HRESULT LoadModuleTypeLibrary(HMODULE module, ComPtr<ITypeLib>* library,
                              WCHAR (&path)[kTypeLibraryPathChars]);

// RegisterTypeLib under the loaded file's path, help directory = that path up
// to and including its last '\\', '/' or ':'.
HRESULT RegisterModuleTypeLibrary(HMODULE module);

// Removes the registration of the module's type library through oleaut32's
// UnRegisterTypeLib, looked up by name. Where the other architecture's build
// has registered the library too, only this platform's file entry is removed.
// Best effort: the result tells what happened but callers need not look.
HRESULT UnregisterModuleTypeLibrary(HMODULE module);

}  // namespace orvantis::registrar
