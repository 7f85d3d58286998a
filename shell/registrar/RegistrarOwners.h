// RAII owners for the registrar's handles: registry keys and loaded modules.
#pragma once

#include <windows.h>

#include "platform/UniqueOwner.h"

namespace orvantis::registrar {

// Owns an open registry key.
using ScopedKey = UniqueOwner<HKEY, CloseWith<&RegCloseKey>>;

// Owns a module reference from LoadLibrary(Ex).
using ScopedLibrary = UniqueOwner<HMODULE, CloseWith<&FreeLibrary>>;

// The calling thread's last error as an HRESULT; never S_OK, even when the
// failing call left no error code behind.
inline HRESULT LastErrorResult() {
  DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace orvantis::registrar
