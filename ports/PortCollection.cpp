// Building and releasing the port list, and its exposure as a collection:
// Count, Item and _NewEnum.
#include "PortEnumerator.h"
#include "RASPort.h"
#include "RRASServer.h"
#include "VariantCopy.h"

namespace orvantis {

// One record asked for per call, but every record a call reports read is kept,
// in order: the preferred length is only a preference, and the resume handle
// moves past all that were returned. The enumeration ends when a call hands
// back the resume handle unchanged, or fails. The ports gathered before a failure, or before
// memory ran out, stay in the list. The ports share slabs of storage.
void RRASServer::EnumeratePorts() {
  ClearPorts();
  if (!ServerHandle.IsOpen()) return;
  PortSlabBuilder slabs;
  DWORD resume = 0;
  for (;;) {
    DWORD passed = resume;
    MprBuffer buffer;
    DWORD read = 0;
    DWORD total = 0;
    DWORD result = MprAdminPortEnum(ServerHandle.Get(), 0, INVALID_HANDLE_VALUE, buffer.Receive(),
                                    kOnePortRecord, &read, &total, &resume);
    if (result != kMprOk && result != kMprMoreData) {
      Report(L"Can't enum ports: %d", result);
      return;
    }
    const RAS_PORT_0* records = buffer.As<RAS_PORT_0>();
    for (DWORD i = 0; i < read; ++i) {
      if (!AppendPort(records[i], slabs)) return;
    }
    if (resume == passed) return;
  }
}

bool RRASServer::AppendPort(const RAS_PORT_0& record, PortSlabBuilder& slabs) {
  RASPort* port = RASPort::FromRecord(record, slabs);
  return port && Ports.Append(port);
}

void RRASServer::ClearPorts() { Ports.Clear(); }

STDMETHODIMP RRASServer::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Ports.Size();
  return S_OK;
}

STDMETHODIMP RRASServer::get_Item(VARIANT varIndex, VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  LONG number = ResolveSelector(Ports, varIndex);
  if (Ports.Holds(number)) {
    CopyVariantInto(pVal, Ports.Variants()[number - 1]);
  } else {
    VariantInit(pVal);
  }
  return S_OK;
}

STDMETHODIMP RRASServer::get__NewEnum(IUnknown** pVal) {
  if (!pVal) return E_POINTER;
  IEnumVARIANT* enumerator = nullptr;
  HRESULT hr = PortEnumerator::Create(Ports.Variants(), static_cast<ULONG>(Ports.Size()), &enumerator);
  *pVal = enumerator;
  return hr;
}

}  // namespace orvantis
