#include "RASPort.h"

#include "Text.h"

namespace orvantis {
namespace {

static_assert(alignof(RASPort) <= alignof(void*), "port storage is aligned to a pointer's size");

HRESULT ReadNumber(LONG value, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = value;
  return S_OK;
}

}  // namespace

RASPort* RASPort::FromRecord(const RAS_PORT_0& record, PortSlabBuilder& slabs) {
  const TextSpan identity[kIdentityTexts] = {
      text::RecordText(record.wszPortName), text::RecordText(record.wszMediaName),
      text::RecordText(record.wszDeviceName), text::RecordText(record.wszDeviceType)};
  size_t storageChars = InlineTexts<kIdentityTexts>::StorageChars(identity);
  auto* port = new (InSlab{slabs, storageChars * sizeof(WCHAR)}) RASPort;
  if (!port) return nullptr;
  port->AddRef();
  port->PortHandle = record.hPort;
  port->Identity.Place(identity, reinterpret_cast<WCHAR*>(port + 1));
  return port;
}

STDMETHODIMP RASPort::get_Name(BSTR* pVal) { return text::CopyOut(Name(), pVal); }
STDMETHODIMP RASPort::get_MediaName(BSTR* pVal) { return text::CopyOut(MediaName(), pVal); }
STDMETHODIMP RASPort::get_DeviceName(BSTR* pVal) { return text::CopyOut(DeviceName(), pVal); }
STDMETHODIMP RASPort::get_DeviceType(BSTR* pVal) { return text::CopyOut(DeviceType(), pVal); }
STDMETHODIMP RASPort::get_Condition(LONG* pVal) { return ReadNumber(Condition, pVal); }
STDMETHODIMP RASPort::get_ConditionName(BSTR* pVal) { return text::CopyOut(ConditionName, pVal); }
STDMETHODIMP RASPort::get_ConnectDuration(LONG* pVal) { return ReadNumber(ConnectDuration, pVal); }
STDMETHODIMP RASPort::get_Username(BSTR* pVal) { return text::CopyOut(Username, pVal); }
STDMETHODIMP RASPort::get_Domain(BSTR* pVal) { return text::CopyOut(Domain, pVal); }
STDMETHODIMP RASPort::get_RemoteMachine(BSTR* pVal) { return text::CopyOut(RemoteMachine, pVal); }
STDMETHODIMP RASPort::get_IP(BSTR* pVal) { return text::CopyOut(IP, pVal); }
STDMETHODIMP RASPort::get_BytesIn(LONG* pVal) { return ReadNumber(BytesIn, pVal); }
STDMETHODIMP RASPort::get_BytesOut(LONG* pVal) { return ReadNumber(BytesOut, pVal); }
STDMETHODIMP RASPort::get_Speed(LONG* pVal) { return ReadNumber(Speed, pVal); }

}  // namespace orvantis
