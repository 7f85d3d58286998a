// Refresh: brings every port record of the list up to date in place, with up
// to four queries per port. A failed query changes nothing it would have set.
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
void ReadConnection(MPR_SERVER_HANDLE server, RASPort& port) {
  MprBuffer buffer;
  if (MprAdminConnectionGetInfo(server, 0, port.ConnectionHandle, buffer.Receive()) == kMprOk) {
    const auto& record = *buffer.As<RAS_CONNECTION_0>();
    text::StoreRecordText(port.Username, record.wszUserName);
    text::StoreRecordText(port.Domain, record.wszLogonDomain);
    text::StoreRecordText(port.RemoteMachine, record.wszRemoteComputer);
    port.ConnectDuration = static_cast<LONG>(record.dwConnectDuration);
  }
  buffer.Reset();
  if (MprAdminConnectionGetInfo(server, 1, port.ConnectionHandle, buffer.Receive()) == kMprOk) {
    const auto& record = *buffer.As<RAS_CONNECTION_1>();
    port.BytesIn = static_cast<LONG>(record.dwBytesRcved);
    port.BytesOut = static_cast<LONG>(record.dwBytesXmited);
    text::StoreRecordText(port.IP, record.PppInfo.ip.wszAddress);
  }
}

void MarkIdle(RASPort& port) {
  text::StoreWide(port.Username, L"Not connected");
  port.Domain.Reset();
  port.RemoteMachine.Reset();
  port.IP.Reset();
  port.ConnectDuration = 0;
  port.BytesIn = 0;
  port.BytesOut = 0;
}

}  // namespace

STDMETHODIMP RRASServer::Refresh() {
  if (!ServerHandle.IsOpen()) return E_INVALIDARG;
  ImpersonationBracket bracket(ImpersonateUser());
  for (LONG i = 0; i < Ports.Size(); ++i) {
    RASPort& port = Ports.At(i);
    ReadPortStatus(ServerHandle.Get(), port);
    if (port.ConnectionHandle) {
      ReadConnection(ServerHandle.Get(), port);
    } else {
      MarkIdle(port);
    }
  }
  return S_OK;
}

}  // namespace orvantis
