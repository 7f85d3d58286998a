// Whoami and WhoamiProcess: the account of the calling thread's own token and
// of the process's token, as "domain\account", or the text of the step that
// failed. They touch no field of the object and never impersonate.
#include "RRASServer.h"

namespace orvantis {
namespace {

constexpr DWORD kNameCapacity = 260;
// Domain, backslash and account, with the terminator.
constexpr DWORD kAccountTextCapacity = 2 * kNameCapacity;

using TokenOpener = BOOL (*)(HANDLE* token);

BOOL OpenOwnThreadToken(HANDLE* token) {
  // Opened as self: the access check uses the process's identity, not the
  // one the thread may be impersonating.
  return OpenThreadToken(GetCurrentThread(), TOKEN_READ, TRUE, token);
}

BOOL OpenOwnProcessToken(HANDLE* token) {
  return OpenProcessToken(GetCurrentProcess(), TOKEN_READ, token);
}

// Writes the account of an open token, or the failure, into `text`.
void DescribeAccount(HANDLE token, WCHAR* text) {
  union {
    TOKEN_USER user;
    BYTE bytes[256];
  } information;
  DWORD needed = 0;
  if (!GetTokenInformation(token, TokenUser, &information, sizeof information, &needed)) {
    // cppcheck-suppress invalidPrintfArgType_sint ; a Windows DWORD is 32 bits, as %d reads, and a last error is far below 2^31
    wsprintfW(text, L"Cannot get TOKEN INFORMATION: %d", GetLastError());
    return;
  }
  WCHAR account[kNameCapacity];
  WCHAR domain[kNameCapacity];
  DWORD accountLength = kNameCapacity;
  DWORD domainLength = kNameCapacity;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, information.user.User.Sid, account, &accountLength, domain,
                         &domainLength, &use)) {
    lstrcpyW(text, L"Cannot LOOKUP SID");
    return;
  }
  wsprintfW(text, L"%s\\%s", domain, account);
}

HRESULT ReportAccount(BSTR* pVal, TokenOpener open, LPCWSTR openFailure) {
  if (!pVal) return E_POINTER;
  WCHAR text[kAccountTextCapacity];
  ScopedHandle token;
  if (open(token.Receive())) {
    DescribeAccount(token.Get(), text);
  } else {
    token.Forget();
    wsprintfW(text, openFailure, GetLastError());
  }
  *pVal = SysAllocString(text);
  return S_OK;
}

}  // namespace

STDMETHODIMP RRASServer::get_Whoami(BSTR* pVal) {
  return ReportAccount(pVal, OpenOwnThreadToken, L"Cannot get thread token: %d");
}

STDMETHODIMP RRASServer::get_WhoamiProcess(BSTR* pVal) {
  return ReportAccount(pVal, OpenOwnProcessToken, L"Cannot get process token: %d");
}

}  // namespace orvantis
