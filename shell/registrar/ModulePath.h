// The file path of a loaded module, long and short (8.3) forms.
#pragma once

#include <windows.h>

namespace orvantis::registrar {

// The module's full path. A path that does not fit MAX_PATH characters fails
// (ERROR_INSUFFICIENT_BUFFER) rather than come back cut short.
HRESULT GetModulePath(HMODULE module, WCHAR (&path)[MAX_PATH]);

// The short form of `path`; where the file system offers none (or it does not
// fit), `path` itself.
void GetShortModulePath(const WCHAR* path, WCHAR (&shortPath)[MAX_PATH]);

}  // namespace orvantis::registrar
