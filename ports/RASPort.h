// One port of the server's list: its identity, taken at enumeration, and its
// status, written by each refresh. Every property is read-only for clients.
#pragma once

#include "Orvantis_h.h"
#include "PackedText.h"
#include "PortStorage.h"
#include "ConnectionTexts.h"
#include "platform/RemoteAccess.h"
#include "shell/com/DualObject.h"

namespace orvantis {

class RASPort final : public DualObject<IRASPort, &IID_IRASPort> {
public:
  // A port of an enumeration record, holding one reference; null when memory
  // runs out. It goes into the enumeration's slabs, its four identity texts
  // packed right behind it.
  static RASPort* FromRecord(const RAS_PORT_0& record, PortSlabBuilder& slabs);
  // A port a client creates through the class object: storage of its own, its
  // identity texts empty.
  static void* operator new(size_t bytes) noexcept { return AllocatePortStorage(bytes); }
  static void operator delete(void* storage) noexcept { FreePortStorage(storage); }

  // IRASPort
  STDMETHODIMP get_Name(BSTR* pVal) override;
  STDMETHODIMP get_MediaName(BSTR* pVal) override;
  STDMETHODIMP get_DeviceName(BSTR* pVal) override;
  STDMETHODIMP get_DeviceType(BSTR* pVal) override;
  STDMETHODIMP get_Condition(LONG* pVal) override;
  STDMETHODIMP get_ConditionName(BSTR* pVal) override;
  STDMETHODIMP get_ConnectDuration(LONG* pVal) override;
  STDMETHODIMP get_Username(BSTR* pVal) override;
  STDMETHODIMP get_Domain(BSTR* pVal) override;
  STDMETHODIMP get_RemoteMachine(BSTR* pVal) override;
  STDMETHODIMP get_IP(BSTR* pVal) override;
  STDMETHODIMP get_BytesIn(LONG* pVal) override;
  STDMETHODIMP get_BytesOut(LONG* pVal) override;
  STDMETHODIMP get_Speed(LONG* pVal) override;

  // The port's name, fixed at enumeration (empty for a port a client made),
  // null-terminated for the name lookups.
  static constexpr UINT kNameChars = ARRAYSIZE(RAS_PORT_0::wszPortName);
  TerminatedText<kNameChars> Name() const { return text::Terminated<kNameChars>(IdentityText(kName)); }
  // Whether Username is held and equals `wanted`, compared as lstrcmpiW does.
  bool UsernameIs(LPCWSTR wanted) const;

  // The handles the platform's calls take: the port's, and its connection's
  // (null while the port carries none).
  HANDLE GetPortHandle() const { return PortHandle; }
  HANDLE GetConnectionHandle() const { return ConnectionHandle; }

  // A refresh hands the port the records of its queries; what a failed query
  // would have set stays as it was. The port's condition and connection:
  void TakeStatus(const RAS_PORT_0& record);
  // its line speed:
  void TakeSpeed(const RAS_PORT_1& record);
  // its connection's user and duration, and its traffic and address, the
  // texts into `texts` until StoreConnection keeps them:
  void TakeConnection(const RAS_CONNECTION_0& record, ConnectionUpdate& texts);
  void TakeTraffic(const RAS_CONNECTION_1& record, ConnectionUpdate& texts);
  void StoreConnection(ConnectionUpdate& texts, PortSlabBuilder& slabs);
  // or, carrying no connection, the texts and numbers of an idle port.
  void MarkIdle(PortSlabBuilder& slabs);

private:
  // Fields, in record order but for the texts, which are packed apart.
  HANDLE ConnectionHandle = nullptr;
  HANDLE PortHandle = nullptr;
  LONG Speed = 0;
  LONG ConnectDuration = 0;
  const WCHAR* ConditionName = nullptr;  // null, or an entry of the constant table of condition names
  LONG Condition = 0;
  LONG BytesOut = 0;
  LONG BytesIn = 0;
  ConnectionTexts Connection;  // Username, Domain, RemoteMachine, IP

  enum IdentityIndex : UINT { kName, kMediaName, kDeviceName, kDeviceType, kIdentityTexts };
  // The identity texts lie right behind the port, in the storage it came in.
  PackedText IdentityText(IdentityIndex index) const { return Identity.At(index, this + 1); }
  PackedTexts<kIdentityTexts, BYTE> Identity;

  // Storage in a slab, with room for the identity texts behind the object;
  // the plain operator delete gives it back as a whole.
  struct InSlab {
    PortSlabBuilder& slabs;
    size_t trailingBytes;
  };
  static void* operator new(size_t bytes, InSlab where) noexcept {
    return where.slabs.Allocate(bytes + where.trailingBytes);
  }
  static void operator delete(void* storage, InSlab) noexcept { FreePortStorage(storage); }
};

}  // namespace orvantis
