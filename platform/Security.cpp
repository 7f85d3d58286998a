/*
 * Supplies the table of security calls, each entry at first a forwarder to the Windows function.
 * Callers reach it through one accessor, which returns the table itself and not a copy, so an
 * entry replaced there is used by later calls.
 */
#include "Security.h"

namespace orvantis {
namespace {

// Forwarders keep the table a constant: no code runs to initialise it.
BOOL WINAPI SystemLogonUser(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD type, DWORD provider,
                            PHANDLE token) {
  return ::LogonUserW(user, domain, password, type, provider, token);
}
BOOL WINAPI SystemImpersonateLoggedOnUser(HANDLE token) { return ::ImpersonateLoggedOnUser(token); }
BOOL WINAPI SystemRevertToSelf() { return ::RevertToSelf(); }
BOOL WINAPI SystemCloseHandle(HANDLE handle) { return ::CloseHandle(handle); }
BOOL WINAPI SystemOpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token) {
  return ::OpenThreadToken(thread, access, openAsSelf, token);
}
BOOL WINAPI SystemSetThreadToken(PHANDLE thread, HANDLE token) { return ::SetThreadToken(thread, token); }

// Filled by position, so the order must match the members of SecurityCalls.
SecurityCalls g_calls = {SystemLogonUser,  SystemImpersonateLoggedOnUser, SystemRevertToSelf,
                         SystemCloseHandle, SystemOpenThreadToken,        SystemSetThreadToken};

}  // namespace

SecurityCalls& Security() { return g_calls; }

}  // namespace orvantis
