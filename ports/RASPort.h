// One port of the server's list: its identity, taken at enumeration, and its
// status, written by each refresh. Every property is read-only for clients.
#pragma once

#include "InlineTexts.h"
#include "Orvantis_h.h"
#include "PortStorage.h"
#include "platform/Owners.h"
#include "platform/RemoteAccess.h"
#include "shell/DualObject.h"

namespace orvantis {

class RASPort final : public DualObject<IRASPort, &IID_IRASPort> {
public:
  // A port of an enumeration record, holding one reference; null when memory
  // runs out. It goes into the enumeration's slabs, its four identity texts
  // right behind it.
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

  // The identity texts, fixed at enumeration; empty for a port a client made.
  TextSpan Name() const { return Identity[kName]; }
  TextSpan MediaName() const { return Identity[kMediaName]; }
  TextSpan DeviceName() const { return Identity[kDeviceName]; }
  TextSpan DeviceType() const { return Identity[kDeviceType]; }

  // Fields, in record order but for the identity texts, which are kept
  // together; written by the server object that made the port.
  HANDLE ConnectionHandle = nullptr;
  HANDLE PortHandle = nullptr;
  ScopedBstr Username;
  LONG Speed = 0;
  ScopedBstr RemoteMachine;
  ScopedBstr IP;
  ScopedBstr Domain;
  LONG ConnectDuration = 0;
  const WCHAR* ConditionName = nullptr;  // null, or an entry of the constant table of condition names
  LONG Condition = 0;
  LONG BytesOut = 0;
  LONG BytesIn = 0;

private:
  enum IdentityText : UINT { kName, kMediaName, kDeviceName, kDeviceType, kIdentityTexts };
  InlineTexts<kIdentityTexts> Identity;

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
