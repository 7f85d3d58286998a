// Owns the session with a remote-access server; closes it with
// MprAdminServerDisconnect. A null handle means no session.
#pragma once

#include "platform/RemoteAccess.h"

namespace orvantis {

class ServerSession {
public:
  ServerSession() = default;
  ~ServerSession() { Close(); }
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  MPR_SERVER_HANDLE Get() const { return handle_; }
  bool IsOpen() const { return handle_ != nullptr; }

  // Opens a session with `server` (null: the local server), closing an open
  // one first. Returns the platform's number; on failure no session is held.
  DWORD Open(LPWSTR server) {
    Close();
    DWORD result = MprAdminServerConnect(server, &handle_);
    if (result != kMprOk) handle_ = nullptr;
    return result;
  }

  void Close() {
    if (!handle_) return;
    MprAdminServerDisconnect(handle_);
    handle_ = nullptr;
  }

private:
  MPR_SERVER_HANDLE handle_ = nullptr;
};

}  // namespace orvantis
