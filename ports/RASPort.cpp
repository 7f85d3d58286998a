/*
 * Turns the platform's port and connection records into fields and serves every property from
 * those fields, without a platform call. FromRecord builds a port with its identity texts. In a
 * refresh TakeStatus comes first, because the handle it leaves decides between reading the
 * connection's records and MarkIdle. TakeConnection and TakeTraffic only gather texts in a shared
 * ConnectionUpdate; the text getters show them once StoreConnection has run.
 */
#include "RASPort.h"

#include "BstrText.h"

namespace orvantis {
namespace {

static_assert(alignof(RASPort) <= alignof(void*), "port storage is aligned to a pointer's size");
// The identity texts are packed with BYTE as their length type, which holds at most 255.
static_assert(sizeof(RAS_PORT_0::wszDeviceName) / sizeof(WCHAR) <= MAXBYTE, "an identity text's length fits a byte");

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
// A code past the table keeps the reported handle, so a refresh still queries that connection.
constexpr ConditionEntry kUnknownCondition = {L"Unknown", true};

const ConditionEntry& ConditionOf(DWORD code) {
  // The code is unsigned, so one bound is enough: with seven entries, 6 gives "Initializing" and 7
  // gives "Unknown".
  return code < ARRAYSIZE(kConditions) ? kConditions[code] : kUnknownCondition;
}

HRESULT ReadNumber(LONG value, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = value;
  return S_OK;
}

}  // namespace

RASPort* RASPort::FromRecord(const RAS_PORT_0& record, PortSlabBuilder& slabs) {
  WCHAR allChars = 0;
  const PackedText identity[kIdentityTexts] = {
      text::RecordText(record.wszPortName, allChars), text::RecordText(record.wszMediaName, allChars),
      text::RecordText(record.wszDeviceName, allChars), text::RecordText(record.wszDeviceType, allChars)};
  // Decided only after all four texts are gathered. The same flag must reach both Bytes and Place,
  // or the room reserved would not match what is written.
  const bool narrow = allChars < 0x100;
  // cppcheck-suppress internalAstError ; cppcheck cannot parse a placement new with a braced argument
  ComPtr<RASPort> port = TakeNew(new (InSlab{slabs, decltype(Identity)::Bytes(identity, narrow)}) RASPort);
  if (!port) return nullptr;
  port->PortHandle = record.hPort;
  // The texts must start right after the object, where IdentityText looks for them through this +
  // 1.
  port->Identity.Place(identity, narrow, port.Get() + 1);
  // Detach passes the reference on to the caller; without it the ComPtr would release the port on
  // return.
  return port.Detach();
}

void RASPort::TakeStatus(const RAS_PORT_0& record) {
  const ConditionEntry& condition = ConditionOf(record.dwPortCondition);
  Condition = static_cast<LONG>(record.dwPortCondition);
  // Code 3, "Waiting for call", drops even a handle that the record reports, so the refresh takes
  // the MarkIdle path.
  ConnectionHandle = condition.keepsConnection ? record.hConnection : nullptr;
  ConditionName = condition.name;
}

void RASPort::TakeSpeed(const RAS_PORT_1& record) { Speed = static_cast<LONG>(record.dwLineSpeed); }

void RASPort::TakeConnection(const RAS_CONNECTION_0& record, ConnectionUpdate& texts) {
  texts.Set(ConnectionTexts::kUsername, record.wszUserName);
  texts.Set(ConnectionTexts::kDomain, record.wszLogonDomain);
  texts.Set(ConnectionTexts::kRemoteMachine, record.wszRemoteComputer);
  ConnectDuration = static_cast<LONG>(record.dwConnectDuration);
}

void RASPort::TakeTraffic(const RAS_CONNECTION_1& record, ConnectionUpdate& texts) {
  BytesIn = static_cast<LONG>(record.dwBytesRcved);
  BytesOut = static_cast<LONG>(record.dwBytesXmited);
  texts.Set(ConnectionTexts::kIP, record.PppInfo.ip.wszAddress);
}

void RASPort::StoreConnection(ConnectionUpdate& texts, PortSlabBuilder& slabs) { texts.StoreInto(Connection, slabs); }

void RASPort::MarkIdle(PortSlabBuilder& slabs) {
  static constexpr WCHAR kNotConnected[] = L"Not connected";
  // The length leaves out the terminating null: 14 array elements make 13 characters. The text
  // takes the first place, the user name's; the other three get no characters.
  Connection.Store({{kNotConnected, ARRAYSIZE(kNotConnected) - 1, false}, {}, {}, {}}, slabs);
  ConnectDuration = 0;
  BytesIn = 0;
  BytesOut = 0;
}

bool RASPort::UsernameIs(LPCWSTR wanted) const {
  // A user name that is not held matches nothing, not even an empty `wanted`.
  if (!Connection.Held(ConnectionTexts::kUsername)) return false;
  return lstrcmpiW(text::Terminated<ARRAYSIZE(RAS_CONNECTION_0::wszUserName)>(Connection[ConnectionTexts::kUsername]).chars, wanted) == 0;
}

STDMETHODIMP RASPort::get_Name(BSTR* pVal) { return text::CopyOut(IdentityText(kName), pVal); }
STDMETHODIMP RASPort::get_MediaName(BSTR* pVal) { return text::CopyOut(IdentityText(kMediaName), pVal); }
STDMETHODIMP RASPort::get_DeviceName(BSTR* pVal) { return text::CopyOut(IdentityText(kDeviceName), pVal); }
STDMETHODIMP RASPort::get_DeviceType(BSTR* pVal) { return text::CopyOut(IdentityText(kDeviceType), pVal); }
STDMETHODIMP RASPort::get_Condition(LONG* pVal) { return ReadNumber(Condition, pVal); }
STDMETHODIMP RASPort::get_ConditionName(BSTR* pVal) { return text::CopyOut(ConditionName, pVal); }
STDMETHODIMP RASPort::get_ConnectDuration(LONG* pVal) { return ReadNumber(ConnectDuration, pVal); }
STDMETHODIMP RASPort::get_Username(BSTR* pVal) { return text::CopyOut(Connection[ConnectionTexts::kUsername], pVal); }
STDMETHODIMP RASPort::get_Domain(BSTR* pVal) { return text::CopyOut(Connection[ConnectionTexts::kDomain], pVal); }
STDMETHODIMP RASPort::get_RemoteMachine(BSTR* pVal) {
  return text::CopyOut(Connection[ConnectionTexts::kRemoteMachine], pVal);
}
STDMETHODIMP RASPort::get_IP(BSTR* pVal) { return text::CopyOut(Connection[ConnectionTexts::kIP], pVal); }
STDMETHODIMP RASPort::get_BytesIn(LONG* pVal) { return ReadNumber(BytesIn, pVal); }
STDMETHODIMP RASPort::get_BytesOut(LONG* pVal) { return ReadNumber(BytesOut, pVal); }
STDMETHODIMP RASPort::get_Speed(LONG* pVal) { return ReadNumber(Speed, pVal); }

}  // namespace orvantis
