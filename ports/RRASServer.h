// The server object: a session with one remote-access server, the optional
// alternate account under which every administrative call runs, the snapshot
// of the server's ports, and the Diagnostic text of the last notable outcome.
#pragma once

#include "Impersonation.h"
#include "Orvantis_h.h"
#include "PortList.h"
#include "PortSelector.h"
#include "PortStorage.h"
#include "ServerSession.h"
#include "BstrText.h"
#include "SecretText.h"
#include "platform/Owners.h"
#include "platform/Security.h"
#include "shell/com/DualObject.h"

namespace orvantis {

class RRASServer : public DualObject<IRRASServer, &IID_IRRASServer> {
public:
  // IRRASServer, in function-table order
  STDMETHODIMP get_Count(LONG* pVal) override;
  STDMETHODIMP get__NewEnum(IUnknown** pVal) override;
  STDMETHODIMP get_Item(VARIANT varIndex, VARIANT* pVal) override;
  STDMETHODIMP get_Server(BSTR* pVal) override;
  STDMETHODIMP put_Server(BSTR value) override;
  STDMETHODIMP Refresh() override;
  STDMETHODIMP HangUpPort(VARIANT varPort) override;
  STDMETHODIMP ResetPort(VARIANT varPort) override;
  STDMETHODIMP Connect() override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP get_IsConnected(LONG* pVal) override;
  STDMETHODIMP HangUpUser(BSTR Username, LONG* pVal) override;
  STDMETHODIMP get_Username(BSTR* pVal) override;
  STDMETHODIMP put_Username(BSTR value) override;
  STDMETHODIMP put_Password(BSTR value) override;
  STDMETHODIMP get_Diagnostic(BSTR* pVal) override;
  STDMETHODIMP get_Whoami(BSTR* pVal) override;
  STDMETHODIMP get_WhoamiProcess(BSTR* pVal) override;

  // The port number a selector gives for this server's list.
  LONG ResolvePortSelector(const VARIANT& selector) const { return ResolveSelector(Ports, selector); }

private:
  // Rebuilds the port list from the open session; ClearPorts empties it.
  void EnumeratePorts();
  void ClearPorts();
  // Logs on to the alternate account when no token is cached for the kind of
  // server the call reaches (named, or the local one) and impersonates it; the
  // bracket closes the impersonation when the call returns. Without an
  // argument the call reaches the open session's server, else the one Server
  // names.
  ImpersonationBracket ImpersonateUser() {
    return ImpersonateUser(ServerHandle.IsOpen() ? ServerHandle.IsNamed() : Server.Length() != 0);
  }
  ImpersonationBracket ImpersonateUser(bool namedServer);
  // Replaces Diagnostic with `format` filled with up to two numbers.
  void Report(LPCWSTR format, LONG first = 0, LONG second = 0);
  // Adds one port of an enumeration record, stored in the enumeration's slabs;
  // false when memory ran out.
  bool AppendPort(const RAS_PORT_0& record, PortSlabBuilder& slabs);
  // Runs `action` on port `number` inside the bracket when it names a port.
  void ControlPort(LONG number, DWORD (WINAPI* action)(RAS_SERVER_HANDLE, HANDLE));

  // Every field releases itself. Members go in reverse order, so the ports are
  // released before the session closes.
  ServerSession ServerHandle;
  PortList Ports;  // Count, PortVariants and PortObjects
  ScopedBstr Server;
  ScopedBstr Diagnostic;
  ScopedToken LogonToken;
  DWORD LogonType = 0;  // the logon type LogonToken was made with
  SecretText Password;
  ScopedBstr Username;
};

}  // namespace orvantis
