/*
 * Takes a module and a resource number to a finished script run: the module's path is found,
 * shortened and quoted, then that same file is opened as data and its resource converted to
 * UTF-16. The replacement only points at the quoted path, so that buffer has to live until
 * RunScriptText returns.
 */
#include "ModuleScript.h"

#include "ModulePath.h"
#include "RegistrarOwners.h"
#include "ScriptRunner.h"

namespace orvantis::registrar {
namespace {

// The path as one quoted script text: every single quote doubled.
void DoubleQuotes(const WCHAR* path, WCHAR (&quoted)[2 * MAX_PATH]) {
  // The buffer covers the worst case: 259 quotes become 518 characters plus the null, within 520.
  size_t written = 0;
  for (; *path; ++path) {
    quoted[written++] = *path;
    if (*path == L'\'') quoted[written++] = L'\'';
  }
  quoted[written] = L'\0';
}

HRESULT AnsiToWide(const char* bytes, DWORD size, TextBuffer* text) {
  if (size == 0) return S_OK;
  // The count is passed as a signed int; a larger size would turn negative, and -1 means
  // null-terminated input.
  if (size > 0x7FFFFFFF) return E_OUTOFMEMORY;
  int count = static_cast<int>(size);
  // The first call only measures. With an explicit count no null is added, so the length must
  // travel with the text.
  int length = MultiByteToWideChar(CP_ACP, 0, bytes, count, nullptr, 0);
  if (length <= 0 || !text->Reserve(static_cast<size_t>(length))) return E_OUTOFMEMORY;
  length = MultiByteToWideChar(CP_ACP, 0, bytes, count, text->MutableData(), length);
  if (length <= 0) return E_OUTOFMEMORY;
  text->SetLength(static_cast<size_t>(length));
  return S_OK;
}

}  // namespace

HRESULT LoadScriptResource(const WCHAR* filePath, UINT id, TextBuffer* text) {
  ScopedLibrary file(LoadLibraryExW(filePath, nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!file) return LastErrorResult();
  HRSRC resource = FindResourceW(file.Get(), MAKEINTRESOURCEW(id), L"REGISTRY");
  if (!resource) return LastErrorResult();
  HGLOBAL loaded = LoadResource(file.Get(), resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return LastErrorResult();
  // The bytes belong to the mapped file, so they are converted before `file` closes it.
  return AnsiToWide(static_cast<const char*>(bytes), SizeofResource(file.Get(), resource), text);
}

HRESULT RunModuleScript(HMODULE module, UINT id, ScriptMode mode, HKEY redirectedRoot) {
  WCHAR longPath[MAX_PATH];
  HRESULT hr = GetModulePath(module, longPath);
  if (FAILED(hr)) return hr;
  WCHAR shortPath[MAX_PATH];
  GetShortModulePath(longPath, shortPath);
  WCHAR quotedPath[2 * MAX_PATH];
  DoubleQuotes(shortPath, quotedPath);

  TextBuffer text;
  if (FAILED(hr = LoadScriptResource(shortPath, id, &text))) return hr;
  const Replacement moduleValue = {L"MODULE", quotedPath};
  return RunScriptText(text.Data(), text.Length(), &moduleValue, 1, mode, redirectedRoot);
}

}  // namespace orvantis::registrar
