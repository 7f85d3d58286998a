/*
 * Asks Windows for a module's path and its short form, judging each answer by the returned length,
 * since neither call signals a lack of room with zero.
 */
#include "ModulePath.h"

#include "RegistrarOwners.h"

namespace orvantis::registrar {

HRESULT GetModulePath(HMODULE module, WCHAR (&path)[MAX_PATH]) {
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0) return LastErrorResult();
  // A path cut short returns the buffer size itself.
  if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  return S_OK;
}

void GetShortModulePath(const WCHAR* path, WCHAR (&shortPath)[MAX_PATH]) {
  DWORD length = GetShortPathNameW(path, shortPath, MAX_PATH);
  if (length > 0 && length < MAX_PATH) return;
  lstrcpynW(shortPath, path, MAX_PATH);
}

}  // namespace orvantis::registrar
