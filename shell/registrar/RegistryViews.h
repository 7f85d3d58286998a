// The two registry views of a 64-bit Windows. Class keys (below HKCR\CLSID)
// exist once per view, so the 32-bit and the 64-bit build of this server each
// register their own; ProgID and type-library keys are shared by both views.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace orvantis::registrar {

// Whether the build of the other architecture registers the class `clsid` as
// an in-process server in its own registry view. Always false where there is
// no other view (32-bit Windows).
bool OtherViewRegistersClass(REFCLSID clsid);

// The type-library platform of the other architecture's build: SYS_WIN32 for
// SYS_WIN64 and the reverse.
SYSKIND OtherPlatform(SYSKIND platform);

// The registry path of a type library's file entry below HKCR,
// "TypeLib\{LIBID}\major.minor\lcid\win32" (numbers in hexadecimal).
void TypeLibraryEntryPath(const TLIBATTR& library, SYSKIND platform, WCHAR (&path)[128]);

}  // namespace orvantis::registrar
