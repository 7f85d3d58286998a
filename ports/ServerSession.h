// Owns the session with a remote-access server; closes it with
// MprAdminServerDisconnect. A null handle means no session. It remembers
// whether it was opened by name or for the local server, since a call that
// reaches a named server needs a logon that can authenticate to another machine.
#pragma once

#include "platform/RemoteAccess.h"

namespace orvantis {

class ServerSession : public UniqueOwner<MPR_SERVER_HANDLE, CloseWith<&MprAdminServerDisconnect>> {
public:
  bool IsOpen() const { return static_cast<bool>(*this); }

  // Opens a session with `server` (null: the local server), closing an open
  // one first. Returns the platform's number; on failure no session is held.
  DWORD Open(LPWSTR server) {
    Close();
    DWORD result = MprAdminServerConnect(server, Receive());
    if (result != kMprOk) Forget();
    OpenedByName = server && *server;
    return result;
  }

  // Whether the open session was opened for a server named by name.
  bool IsNamed() const { return OpenedByName; }

  void Close() { Reset(); }

private:
  bool OpenedByName = false;
};

}  // namespace orvantis
