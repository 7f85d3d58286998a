// Refresh: brings every port record of the list up to date in place, with up
// to four queries per port. A failed query changes nothing it would have set.
// The connection texts are packed into each port's block (ConnectionTexts.h).
#include "Impersonation.h"
#include "RASPort.h"
#include "RRASServer.h"

namespace orvantis {
namespace {

struct ConditionEntry {
  LPCWSTR name;
  bool keepsConnection;  // whether the reported connection handle is kept
};

// By RAS_PORT_CONDITION code.
constexpr ConditionEntry kConditions[] = {
    {L"Non operational", false},  {L"Disconnected", true},  {L"Calling back", true},
    {L"Waiting for call", false}, {L"Authenticating", true}, {L"Authenticated", true},
    {L"Initializing", false},
};
constexpr ConditionEntry kUnknownCondition = {L"Unknown", true};

const ConditionEntry& ConditionOf(DWORD code) {
  return code < ARRAYSIZE(kConditions) ? kConditions[code] : kUnknownCondition;
}

// Queries 1 and 2: the port's condition and connection, then its line speed.
void ReadPortStatus(MPR_SERVER_HANDLE server, RASPort& port) {
  MprBuffer buffer;
  if (MprAdminPortGetInfo(server, 0, port.PortHandle, buffer.Receive()) == kMprOk) {
    const auto& record = *buffer.As<RAS_PORT_0>();
    const ConditionEntry& condition = ConditionOf(record.dwPortCondition);
    port.Condition = static_cast<LONG>(record.dwPortCondition);
    port.ConnectionHandle = condition.keepsConnection ? record.hConnection : nullptr;
    port.ConditionName = condition.name;
  }
  buffer.Reset();
  if (MprAdminPortGetInfo(server, 1, port.PortHandle, buffer.Receive()) == kMprOk) {
    port.Speed = static_cast<LONG>(buffer.As<RAS_PORT_1>()->dwLineSpeed);
  }
}

// Queries 3 and 4: the user of the connection, then its traffic and address.
void ReadConnection(MPR_SERVER_HANDLE server, RASPort& port, PortSlabBuilder& slabs) {
  ConnectionUpdate texts;
  MprBuffer buffer;
  if (MprAdminConnectionGetInfo(server, 0, port.ConnectionHandle, buffer.Receive()) == kMprOk) {
    const auto& record = *buffer.As<RAS_CONNECTION_0>();
    texts.Set(ConnectionTexts::kUsername, record.wszUserName);
    texts.Set(ConnectionTexts::kDomain, record.wszLogonDomain);
    texts.Set(ConnectionTexts::kRemoteMachine, record.wszRemoteComputer);
    port.ConnectDuration = static_cast<LONG>(record.dwConnectDuration);
  }
  buffer.Reset();
  if (MprAdminConnectionGetInfo(server, 1, port.ConnectionHandle, buffer.Receive()) == kMprOk) {
    const auto& record = *buffer.As<RAS_CONNECTION_1>();
    port.BytesIn = static_cast<LONG>(record.dwBytesRcved);
    port.BytesOut = static_cast<LONG>(record.dwBytesXmited);
    texts.Set(ConnectionTexts::kIP, record.PppInfo.ip.wszAddress);
  }
  texts.StoreInto(port.Status, slabs);
}

void MarkIdle(RASPort& port, PortSlabBuilder& slabs) {
  static constexpr WCHAR kNotConnected[] = L"Not connected";
  port.Status.Store({{kNotConnected, ARRAYSIZE(kNotConnected) - 1, false}, {}, {}, {}}, slabs);
  port.ConnectDuration = 0;
  port.BytesIn = 0;
  port.BytesOut = 0;
}

}  // namespace

STDMETHODIMP RRASServer::Refresh() {
  if (!ServerHandle.IsOpen()) return E_INVALIDARG;
  ImpersonationBracket bracket(ImpersonateUser());
  PortSlabBuilder slabs;  // for the ports whose texts have no block yet
  for (LONG i = 0; i < Ports.Size(); ++i) {
    RASPort& port = Ports.At(i);
    ReadPortStatus(ServerHandle.Get(), port);
    if (port.ConnectionHandle) {
      ReadConnection(ServerHandle.Get(), port, slabs);
    } else {
      MarkIdle(port, slabs);
    }
  }
  return S_OK;
}

}  // namespace orvantis
