// The session with the server, the alternate account and Diagnostic.
#include "RRASServer.h"

#include "Impersonation.h"

namespace orvantis {

STDMETHODIMP RRASServer::get_Server(BSTR* pVal) { return text::CopyOut(Server, pVal); }

STDMETHODIMP RRASServer::put_Server(BSTR value) {
  text::Store(Server, value);
  return S_OK;
}

STDMETHODIMP RRASServer::get_Username(BSTR* pVal) { return text::CopyOut(Username, pVal); }

// A new user name, the same one included, asks for a new logon.
STDMETHODIMP RRASServer::put_Username(BSTR value) {
  text::Store(Username, value);
  LogonToken.Reset();
  return S_OK;
}

// The cached token stays: a new password counts from the next user name.
STDMETHODIMP RRASServer::put_Password(BSTR value) {
  Password.Store(value);
  return S_OK;
}

STDMETHODIMP RRASServer::get_Diagnostic(BSTR* pVal) { return text::CopyOut(Diagnostic, pVal); }

STDMETHODIMP RRASServer::get_IsConnected(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = ServerHandle.IsOpen() ? 1 : 0;
  return S_OK;
}

// An open session is closed before the new one is opened. A failed connect
// leaves the port list as it was; a successful one rebuilds it.
STDMETHODIMP RRASServer::Connect() {
  ImpersonationBracket bracket(ImpersonateUser(Server.Length() != 0));
  DWORD result = ServerHandle.Open(Server.Get());
  DWORD lastError = GetLastError();
  if (result != kMprOk) {
    Report(L"Not connected: %d", result);
    return S_OK;
  }
  Report(L"Connected OK: %d", lastError);
  EnumeratePorts();
  return S_OK;
}

STDMETHODIMP RRASServer::Disconnect() {
  ImpersonationBracket bracket(ImpersonateUser());
  if (ServerHandle.IsOpen()) {
    ClearPorts();
    ServerHandle.Close();
  }
  return S_OK;
}

// A network logon keeps no credentials, so a thread impersonating it cannot
// authenticate to another machine. For a named server the logon keeps the
// name and password in the authentication package (clear-text network logon),
// which lets the calls reach that server as the account. A token made for the
// other kind of server is closed and the account logged on afresh.
ImpersonationBracket RRASServer::ImpersonateUser(bool namedServer) {
  ImpersonationBracket bracket;
  if (Username.Length() == 0) return bracket;
  const DWORD logonType = namedServer ? LOGON32_LOGON_NETWORK_CLEARTEXT : LOGON32_LOGON_NETWORK;
  if (LogonType != logonType) LogonToken.Reset();
  if (!LogonToken) {
    LogonType = logonType;
    BOOL loggedOn = Security().LogonUserW(Username.Get(), L"", Password.Get(), logonType,
                                          LOGON32_PROVIDER_DEFAULT, LogonToken.Receive());
    if (!loggedOn) {
      LogonToken.Forget();
      Report(L"LogonUser Err: %d", GetLastError());
      return bracket;
    }
    if (!LogonToken) return bracket;
  }
  if (!bracket.Open(LogonToken.Get())) {
    Report(L"Impersonation Err: %d", GetLastError());
    return bracket;
  }
  Report(L"Impersonation OK");
  return bracket;
}

void RRASServer::Report(LPCWSTR format, LONG first, LONG second) {
  WCHAR message[64];
  // cppcheck-suppress [invalidPrintfArgType_sint, wrongPrintfScanfArgNum] ; a LONG is 32 bits, and a format uses none, one or both numbers
  wsprintfW(message, format, first, second);
  text::Store(Diagnostic, message);
}

}  // namespace orvantis
