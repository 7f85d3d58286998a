// The seam through which the port administration logs on and impersonates.
// The product binds it to the real Windows functions; unit tests replace the
// table to script successes, failures and last-error values.
#pragma once

#include <windows.h>

#include "UniqueOwner.h"

namespace orvantis {

struct SecurityCalls {
  BOOL (WINAPI* LogonUserW)(LPCWSTR user, LPCWSTR domain, LPCWSTR password,
                            DWORD logonType, DWORD provider, PHANDLE token);
  BOOL (WINAPI* ImpersonateLoggedOnUser)(HANDLE token);
  BOOL (WINAPI* RevertToSelf)();
  BOOL (WINAPI* CloseHandle)(HANDLE handle);
  BOOL (WINAPI* OpenThreadToken)(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token);
  BOOL (WINAPI* SetThreadToken)(PHANDLE thread, HANDLE token);
};

// The table in force; starts bound to the system's functions.
SecurityCalls& Security();

inline void CloseThroughSeam(HANDLE token) { Security().CloseHandle(token); }

// Owns a token; closes it through the seam, so that every close is seen.
using ScopedToken = UniqueOwner<HANDLE, CloseWith<&CloseThroughSeam>>;

}  // namespace orvantis
