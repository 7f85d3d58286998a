// One port of the server's list: its identity, taken at enumeration, and its
// status, written by each refresh. Every property is read-only for clients.
#pragma once

#include "Orvantis_h.h"
#include "platform/Owners.h"
#include "shell/DualObject.h"

namespace orvantis {

class RASPort : public DualObject<IRASPort, &IID_IRASPort> {
public:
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

  // Fields, in record order; written by the server object that made the port.
  HANDLE ConnectionHandle = nullptr;
  HANDLE PortHandle = nullptr;
  ScopedBstr Username;
  LONG Speed = 0;
  ScopedBstr RemoteMachine;
  ScopedBstr Name;
  ScopedBstr MediaName;
  ScopedBstr IP;
  ScopedBstr Domain;
  ScopedBstr DeviceType;
  ScopedBstr DeviceName;
  LONG ConnectDuration = 0;
  ScopedBstr ConditionName;
  LONG Condition = 0;
  LONG BytesOut = 0;
  LONG BytesIn = 0;
};

}  // namespace orvantis
