// Refresh: brings every port record of the list up to date in place, with up
// to four queries per port, each record handed to its port. A failed query
// changes nothing it would have set.
#include "Impersonation.h"
#include "RASPort.h"
#include "RRASServer.h"

namespace orvantis {
namespace {

// Queries 1 and 2: the port's condition and connection, then its line speed.
void ReadPortStatus(MPR_SERVER_HANDLE server, RASPort& port) {
  MprBuffer buffer;
  if (MprAdminPortGetInfo(server, 0, port.GetPortHandle(), buffer.Receive()) == kMprOk) {
    port.TakeStatus(*buffer.As<RAS_PORT_0>());
  }
  buffer.Reset();
  if (MprAdminPortGetInfo(server, 1, port.GetPortHandle(), buffer.Receive()) == kMprOk) {
    port.TakeSpeed(*buffer.As<RAS_PORT_1>());
  }
}

// Queries 3 and 4: the user of the connection, then its traffic and address.
void ReadConnection(MPR_SERVER_HANDLE server, RASPort& port, PortSlabBuilder& slabs) {
  ConnectionUpdate texts;
  MprBuffer buffer;
  if (MprAdminConnectionGetInfo(server, 0, port.GetConnectionHandle(), buffer.Receive()) == kMprOk) {
    port.TakeConnection(*buffer.As<RAS_CONNECTION_0>(), texts);
  }
  buffer.Reset();
  if (MprAdminConnectionGetInfo(server, 1, port.GetConnectionHandle(), buffer.Receive()) == kMprOk) {
    port.TakeTraffic(*buffer.As<RAS_CONNECTION_1>(), texts);
  }
  port.StoreConnection(texts, slabs);
}

}  // namespace

STDMETHODIMP RRASServer::Refresh() {
  if (!ServerHandle.IsOpen()) return E_INVALIDARG;
  ImpersonationBracket bracket(ImpersonateUser());
  PortSlabBuilder slabs;  // for the ports whose texts have no block yet
  for (LONG i = 0; i < Ports.Size(); ++i) {
    RASPort& port = Ports.At(i);
    ReadPortStatus(ServerHandle.Get(), port);
    if (port.GetConnectionHandle()) {
      ReadConnection(ServerHandle.Get(), port, slabs);
    } else {
      port.MarkIdle(slabs);
    }
  }
  return S_OK;
}

}  // namespace orvantis
