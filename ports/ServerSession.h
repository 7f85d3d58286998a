// Owns the session with a remote-access server; closes it with
// MprAdminServerDisconnect. A null handle means no session.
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
    // What a failed call left behind is no session.
    if (result != kMprOk) static_cast<void>(Release());
    return result;
  }

  void Close() { Reset(); }
};

}  // namespace orvantis
