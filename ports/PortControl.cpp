// Port control: hanging up or resetting one port, and hanging up every port of
// a user. The platform's answers are not looked at, and no port record changes
// until the next refresh. Without an open session (after a failed Connect the
// ports of the last one stay listed) no platform call is made: a port handle
// of an earlier session must never reach another server.
#include "Impersonation.h"
#include "RASPort.h"
#include "RRASServer.h"

namespace orvantis {

STDMETHODIMP RRASServer::HangUpPort(VARIANT varPort) {
  LONG number = ResolveSelector(Ports, varPort);
  Report(L"Type=%d,Value=%d", V_VT(&varPort), number);
  ControlPort(number, MprAdminPortDisconnect);
  return S_OK;
}

STDMETHODIMP RRASServer::ResetPort(VARIANT varPort) {
  ControlPort(ResolveSelector(Ports, varPort), MprAdminPortReset);
  return S_OK;
}

void RRASServer::ControlPort(LONG number, DWORD (WINAPI* action)(RAS_SERVER_HANDLE, HANDLE)) {
  if (!Ports.Holds(number)) return;
  ImpersonationBracket bracket(ImpersonateUser());
  if (ServerHandle.IsOpen()) action(ServerHandle.Get(), Ports.At(number - 1).GetPortHandle());
}

// A port that no refresh has reached carries no user name and matches nothing.
STDMETHODIMP RRASServer::HangUpUser(BSTR Username, LONG* pVal) {
  ImpersonationBracket bracket(ImpersonateUser());
  LPCWSTR wanted = text::OrEmpty(Username);
  LONG count = 0;
  for (LONG i = 0; i < Ports.Size(); ++i) {
    const RASPort& port = Ports.At(i);
    if (port.UsernameIs(wanted)) {
      if (ServerHandle.IsOpen()) MprAdminPortDisconnect(ServerHandle.Get(), port.GetPortHandle());
      ++count;
    }
  }
  if (pVal) *pVal = count;
  return S_OK;
}

}  // namespace orvantis
