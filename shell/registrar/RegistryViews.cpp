#include "RegistryViews.h"

#include "RegistrarOwners.h"

namespace orvantis::registrar {
namespace {

// The registry string form: braces, upper-case hexadecimal digits.
void GuidText(REFGUID guid, WCHAR (&text)[39]) {
  wsprintfW(text, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
            guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
            guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

// The access flag that opens the other architecture's view, or 0 where there
// is none: a 32-bit process sees a 64-bit view only under WoW64.
REGSAM OtherViewFlag() {
#ifdef _WIN64
  return KEY_WOW64_32KEY;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? KEY_WOW64_64KEY : 0;
#endif
}

}  // namespace

bool OtherViewRegistersClass(REFCLSID clsid) {
  REGSAM otherView = OtherViewFlag();
  if (!otherView) return false;
  WCHAR clsidText[39];
  GuidText(clsid, clsidText);
  WCHAR path[64];
  wsprintfW(path, L"CLSID\\%s\\InprocServer32", clsidText);
  ScopedKey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ | otherView, key.Receive()) ==
         ERROR_SUCCESS;
}

SYSKIND OtherPlatform(SYSKIND platform) { return platform == SYS_WIN64 ? SYS_WIN32 : SYS_WIN64; }

void TypeLibraryEntryPath(const TLIBATTR& library, SYSKIND platform, WCHAR (&path)[128]) {
  WCHAR libid[39];
  GuidText(library.guid, libid);
  wsprintfW(path, L"TypeLib\\%s\\%x.%x\\%lx\\%s", libid, library.wMajorVerNum,
            library.wMinorVerNum, library.lcid, platform == SYS_WIN64 ? L"win64" : L"win32");
}

}  // namespace orvantis::registrar
