// Self-registration: the class entries from the registry scripts, then the
// type library.
#pragma once

#include <windows.h>

namespace orvantis {

HRESULT RegisterServer();    // DllRegisterServer
HRESULT UnregisterServer();  // DllUnregisterServer

}  // namespace orvantis
