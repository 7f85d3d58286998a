// The version information of the product's Orvantis.dll, as an administrator
// reads it in the file's Properties: the project version in the fixed part and
// in the texts, and the texts that say what the file is.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The product folder's DLL (drive Z: is the host's root).
std::wstring ProductDll() { return ORVANTIS_PRODUCT_DLL; }

class VersionInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring dll = ProductDll();
    DWORD size = GetFileVersionInfoSizeW(dll.c_str(), nullptr);
    ASSERT_NE(size, 0u) << "expected version information in the DLL, GetLastError " << GetLastError();
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(dll.c_str(), 0, size, data_.data()));
  }

  const VS_FIXEDFILEINFO& Fixed() {
    static const VS_FIXEDFILEINFO none = {};
    void* block = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), L"\\", &block, &length) || length < sizeof(VS_FIXEDFILEINFO))
      return none;
    return *static_cast<VS_FIXEDFILEINFO*>(block);
  }

  // The text of NAME in the U.S. English, Unicode table; "<missing>" when absent.
  std::wstring Text(const std::wstring& name) {
    std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), query.c_str(), &text, &length)) return L"<missing>";
    return length ? std::wstring(static_cast<const wchar_t*>(text)) : L"";
  }

  std::vector<BYTE> data_;
};

TEST_F(VersionInfo, FixedPartCarriesTheProjectVersion) {
  const VS_FIXEDFILEINFO& fixed = Fixed();
  ASSERT_EQ(fixed.dwSignature, 0xFEEF04BDu) << "expected the fixed part of the version information";
  const DWORD major_minor = MAKELONG(ORVANTIS_VERSION_MINOR, ORVANTIS_VERSION_MAJOR);
  const DWORD patch_build = MAKELONG(0, ORVANTIS_VERSION_PATCH);
  EXPECT_EQ(fixed.dwFileVersionMS, major_minor);
  EXPECT_EQ(fixed.dwFileVersionLS, patch_build);
  EXPECT_EQ(fixed.dwProductVersionMS, major_minor);
  EXPECT_EQ(fixed.dwProductVersionLS, patch_build);
  EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed.dwFileFlags, 0u);
}

TEST_F(VersionInfo, TextsSayWhatTheFileIs) {
  const std::wstring version = ORVANTIS_VERSION_WTEXT;
  const struct {
    const wchar_t* name;
    std::wstring expected;
  } texts[] = {
      {L"FileDescription", L"Orvantis remote-access port administration"},
      {L"ProductName", L"Orvantis"},
      {L"CompanyName", L"The Orvantis project"},
      {L"LegalCopyright", L"Copyright (C) 2026 The Orvantis project"},
      {L"OriginalFilename", L"Orvantis.dll"},
      {L"InternalName", L"Orvantis"},
      {L"FileVersion", version},
      {L"ProductVersion", version},
      {L"OLESelfRegister", L""},
  };
  for (const auto& text : texts)
    EXPECT_EQ(Text(text.name), text.expected) << "version text " << ::testing::PrintToString(std::wstring(text.name));
}

}  // namespace
