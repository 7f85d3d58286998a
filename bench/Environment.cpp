/*
 * Sets up and tears down the COM apartment and module that the benchmarks run in, and holds the
 * helpers they share. StartModule has to succeed before a benchmark creates objects, and
 * StopModule undoes its steps in reverse order. Failures met while measuring go through Problem,
 * which adds to the one counter that Problems reads.
 */
#include "Environment.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdarg>
#include <cstdio>
#include <set>

#include "Orvantis_h.h"
#include "shell/com/ServerModule.h"

namespace bench {
namespace {

int g_problems = 0;

std::string HresultText(const char* what, HRESULT hr) {
  char text[96];
  wsprintfA(text, "%s failed: 0x%08lX", what, static_cast<unsigned long>(hr));
  return text;
}

HRESULT EnsureTypeLibrary() {
  ITypeLib* library = nullptr;
  HRESULT hr = LoadRegTypeLib(LIBID_ORVANTISLib, 1, 0, 0, &library);
  if (SUCCEEDED(hr)) {
    library->Release();
    return hr;
  }
  std::wstring path = ProgramFolder() + L"Orvantis.dll";
  hr = LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &library);
  if (SUCCEEDED(hr)) library->Release();
  return hr;
}

}  // namespace

std::string StartModule() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return HresultText("CoInitializeEx", hr);
  orvantis::ServerModule::Attach(GetModuleHandleW(nullptr));
  hr = EnsureTypeLibrary();
  if (FAILED(hr)) return HresultText("registering the type library", hr);
  return {};
}

void StopModule() {
  orvantis::ServerModule::Detach();
  CoUninitialize();
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // The separator is kept, so a file name can be appended directly. Without a separator, npos + 1
  // wraps to 0 and the folder is empty.
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

unsigned Processors() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

std::string Narrow(const std::wstring& text) {
  // Length -1 makes the count include the terminator: "VPN1" gives 5 bytes, so out gets 4
  // characters.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], bytes, nullptr, nullptr);
  return out;
}

void Problem(const char* format, ...) {
  static std::set<std::string> said;  // a problem met in every round is told once
  char text[4096];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // A repeated text is printed once but still raises the count.
  if (said.insert(text).second) fprintf(stderr, "bench: %s\n", text);
  ++g_problems;
}

int Problems() { return g_problems; }

}  // namespace bench
