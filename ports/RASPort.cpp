#include "RASPort.h"

#include "BstrText.h"

namespace orvantis {
namespace {

static_assert(alignof(RASPort) <= alignof(void*), "port storage is aligned to a pointer's size");
static_assert(sizeof(RAS_PORT_0::wszDeviceName) / sizeof(WCHAR) <= MAXBYTE, "an identity text's length fits a byte");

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
  const bool narrow = allChars < 0x100;
  auto* port = new (InSlab{slabs, decltype(Identity)::Bytes(identity, narrow)}) RASPort;
  if (!port) return nullptr;
  port->AddRef();
  port->PortHandle = record.hPort;
  port->Identity.Place(identity, narrow, port + 1);
  return port;
}

bool RASPort::UsernameIs(LPCWSTR wanted) const {
  if (!Status.Held(ConnectionTexts::kUsername)) return false;
  return lstrcmpiW(text::Terminated<ARRAYSIZE(RAS_CONNECTION_0::wszUserName)>(Status[ConnectionTexts::kUsername]).chars, wanted) == 0;
}

STDMETHODIMP RASPort::get_Name(BSTR* pVal) { return text::CopyOut(IdentityText(kName), pVal); }
STDMETHODIMP RASPort::get_MediaName(BSTR* pVal) { return text::CopyOut(IdentityText(kMediaName), pVal); }
STDMETHODIMP RASPort::get_DeviceName(BSTR* pVal) { return text::CopyOut(IdentityText(kDeviceName), pVal); }
STDMETHODIMP RASPort::get_DeviceType(BSTR* pVal) { return text::CopyOut(IdentityText(kDeviceType), pVal); }
STDMETHODIMP RASPort::get_Condition(LONG* pVal) { return ReadNumber(Condition, pVal); }
STDMETHODIMP RASPort::get_ConditionName(BSTR* pVal) { return text::CopyOut(ConditionName, pVal); }
STDMETHODIMP RASPort::get_ConnectDuration(LONG* pVal) { return ReadNumber(ConnectDuration, pVal); }
STDMETHODIMP RASPort::get_Username(BSTR* pVal) { return text::CopyOut(Status[ConnectionTexts::kUsername], pVal); }
STDMETHODIMP RASPort::get_Domain(BSTR* pVal) { return text::CopyOut(Status[ConnectionTexts::kDomain], pVal); }
STDMETHODIMP RASPort::get_RemoteMachine(BSTR* pVal) {
  return text::CopyOut(Status[ConnectionTexts::kRemoteMachine], pVal);
}
STDMETHODIMP RASPort::get_IP(BSTR* pVal) { return text::CopyOut(Status[ConnectionTexts::kIP], pVal); }
STDMETHODIMP RASPort::get_BytesIn(LONG* pVal) { return ReadNumber(BytesIn, pVal); }
STDMETHODIMP RASPort::get_BytesOut(LONG* pVal) { return ReadNumber(BytesOut, pVal); }
STDMETHODIMP RASPort::get_Speed(LONG* pVal) { return ReadNumber(Speed, pVal); }

}  // namespace orvantis
