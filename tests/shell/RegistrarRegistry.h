// Registry helpers of the registrar tests: keys made and probed, and a sorted
// text dump of registry trees that shows a failing comparison line by line.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace orvantis::registrar::testing {

inline std::wstring Widen(const char* text) { return std::wstring(text, text + strlen(text)); }
inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

inline std::wstring GuidText(REFGUID guid) {
  WCHAR text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

inline std::wstring ShortPathOf(const std::wstring& path) {
  WCHAR shortPath[MAX_PATH];
  DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(shortPath) : path;
}

// Creates `path` below `root`, with a default value when one is given.
inline void CreateKey(HKEY root, const std::wstring& path, const wchar_t* value = nullptr) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr))
      << "creating " << Narrow(path);
  if (value)
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

inline bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A REG_SZ value ("" names the default value), or "<missing>".
inline std::string ReadString(HKEY root, const std::wstring& path, const wchar_t* name = L"") {
  WCHAR text[1024];
  DWORD size = sizeof(text);
  if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return "<missing>";
  return Narrow(text);
}

inline void DumpKey(HKEY key, const std::wstring& path, std::vector<std::wstring>* lines) {
  if (!path.empty()) lines->push_back(path);
  std::wstring prefix = path.empty() ? L"" : path + L"\\";
  std::vector<WCHAR> name(16384);
  std::vector<BYTE> data(65536);
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = 16384, size = static_cast<DWORD>(data.size() - sizeof(WCHAR)), type = 0;
    if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
      break;
    data[size] = data[size + 1] = 0;
    std::wstring text = type == REG_SZ ? reinterpret_cast<const WCHAR*>(data.data())
                                       : L"(type " + std::to_wstring(type) + L")";
    if (nameLength == 0 && !path.empty()) lines->back() += L" = " + text;
    else lines->push_back(prefix + L"[" + name.data() + L"] = " + text);
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = 16384;
    if (RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    HKEY child;
    if (RegOpenKeyExW(key, name.data(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    DumpKey(child, prefix + name.data(), lines);
    RegCloseKey(child);
  }
}

// Every key and value in the trees at `paths` below `root` ("" for all of
// `root`), one line each with its path from `root`, sorted:
//   A\B                 a key without a default value
//   A\B = text          a key with its default value
//   A\B\[name] = text   a named value
// A path that does not exist adds nothing.
inline std::string Dump(HKEY root, const std::vector<std::wstring>& paths = {L""}) {
  std::vector<std::wstring> lines;
  for (const auto& path : paths) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    DumpKey(key, path, &lines);
    RegCloseKey(key);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += Narrow(line) + "\n";
  return out;
}

}  // namespace orvantis::registrar::testing
