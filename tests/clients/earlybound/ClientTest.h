// Shared pieces of the early-bound client: raw function-table calls, the
// registered classes, the module's exports, and the simulated mprapi.dll that
// Orvantis.dll bound to.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "Orvantis_h.h"
#include "TestVariants.h"
#include "platform/Owners.h"
#include "tests/ScopedVariant.h"

namespace client {

using orvantis::ComPtr;
using orvantis::ScopedBstr;
using orvantis::ScopedVariant;

// Function-table slots of a dual interface: IUnknown 0-2, IDispatch 3-6, then
// the interface's own members in contract order.
constexpr int kFirstMemberSlot = 7;

// Calls the function at `slot` of the object's function table, as a client
// compiled against the contract would.
template <class... Args>
HRESULT CallSlot(IUnknown* object, int slot, Args... args) {
  using Function = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Args...);
  Function function = (*reinterpret_cast<Function**>(object))[slot];
  return function(object, args...);
}

inline std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// A text property read through its function-table slot.
inline std::wstring SlotText(IUnknown* object, int slot) {
  ScopedBstr value;
  HRESULT hr = CallSlot(object, slot, value.Receive());
  EXPECT_EQ(S_OK, hr) << "text getter at slot " << slot;
  return Text(value.Get());
}

inline LONG SlotNumber(IUnknown* object, int slot) {
  LONG value = -12345;
  HRESULT hr = CallSlot(object, slot, &value);
  EXPECT_EQ(S_OK, hr) << "number getter at slot " << slot;
  return value;
}

using orvantis::testing::LongVariant;

// An object of a registered class, made through COM.
template <class Interface>
ComPtr<Interface> Create(REFCLSID clsid, REFIID iid) {
  ComPtr<Interface> object;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                                reinterpret_cast<void**>(object.Receive()));
  EXPECT_EQ(S_OK, hr) << "CoCreateInstance";
  return object;
}

inline ComPtr<IRRASServer> NewServer() { return Create<IRRASServer>(CLSID_RRASServer, IID_IRRASServer); }
inline ComPtr<IRASPort> NewPort() { return Create<IRASPort>(CLSID_RASPort, IID_IRASPort); }

// Orvantis.dll loaded as a plain library, with its two lifetime exports.
class Module {
public:
  Module();
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const { return getClassObject_(clsid, iid, out); }
  HRESULT CanUnloadNow() const { return canUnloadNow_(); }
  ComPtr<IClassFactory> Factory(REFCLSID clsid) const;

private:
  HMODULE module_ = nullptr;
  HRESULT(STDAPICALLTYPE* getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* canUnloadNow_)() = nullptr;
};

// The simulated mprapi.dll, reached through the extra exports it offers to
// tests in the same process. Valid once Orvantis.dll has been loaded.
class Simulator {
public:
  Simulator();
  // Replaces the simulated servers with the fixture text; false if rejected.
  bool Load(const char* fixture) const;
  std::string Log() const;
  void ClearLog() const { clearLog_(); }

private:
  int(WINAPI* load_)(const char*) = nullptr;
  DWORD(WINAPI* readLog_)(char*, DWORD) = nullptr;
  void(WINAPI* clearLog_)() = nullptr;
};

}  // namespace client
