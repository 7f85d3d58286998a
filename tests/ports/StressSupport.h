// Shared pieces of the reliability tests: one load of the module per test (or
// per round), the small fixture they run against, the process's own figures,
// and counts that CI keeps short and a longer run may raise.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Orvantis_h.h"
#include "TestVariants.h"
#include "platform/Owners.h"
#include "ports/RRASServer.h"
#include "shell/ClassTable.h"
#include "shell/com/ModuleHeap.h"
#include "shell/com/ServerModule.h"
#include "sim/SimControl.h"
#include "tests/ScopedVariant.h"

namespace orvantis::stress {

// Four local ports, two of them carrying a call.
inline const char kFourPorts[] =
    "server local\n"
    "port P1 media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn condition=3 speed=10000000\n"
    "port P2 media=L2TP device=\"WAN Miniport (L2TP)\" type=vpn condition=5 speed=10000000\n"
    "  connection user=dana domain=CORP remote=DANA-PC duration=600 ip=10.9.0.2 in=1000 out=2000\n"
    "port P3 media=rastapi device=\"Standard Modem\" type=modem condition=1 speed=56000\n"
    "port P4 media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn condition=5 speed=10000000\n"
    "  connection user=erik domain=CORP remote=ERIK-NB duration=30 ip=10.9.0.3 in=10 out=20\n";
constexpr LONG kFourPortsCount = 4;

// One load of the module, as process attach and detach make it. Detach destroys
// the heaps, so the live-block counter afterwards counts what was never freed.
class LoadedModule {
public:
  LoadedModule() { ServerModule::Attach(GetModuleHandleW(nullptr)); }
  ~LoadedModule() { Unload(); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  void Unload() {
    if (loaded_) ServerModule::Detach();
    loaded_ = false;
  }

private:
  bool loaded_ = true;
};

// The calling thread as a single-threaded apartment while the object lives.
class Apartment {
public:
  Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~Apartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  HRESULT Result() const { return result_; }

private:
  HRESULT result_;
};

// A count from the environment (a longer run sets it), else the CI default.
inline long CountFromEnvironment(const char* name, long ciDefault) {
  const char* text = std::getenv(name);
  long value = text ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? value : ciDefault;
}

// The handles this process holds, found by asking about every handle value in
// the low range (Wine 8 answers 0 to GetProcessHandleCount). The system-wide
// handle list would serve too, but asking the server for it while many other
// processes start and end took Wine's server down in parallel test runs.
inline DWORD HandlesByProbe() {
  constexpr UINT_PTR kHighestProbed = 0x20000;
  DWORD held = 0;
  for (UINT_PTR value = 4; value <= kHighestProbed; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++held;
  }
  return held;
}

// What the process holds, as the system reports it.
struct ProcessFigures {
  DWORD handles = 0;
  SIZE_T privateBytes = 0;

  static ProcessFigures Now() {
    ProcessFigures figures;
    if (!GetProcessHandleCount(GetCurrentProcess(), &figures.handles) || figures.handles == 0)
      figures.handles = HandlesByProbe();
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                             sizeof memory))
      // The commit charge is the process's private memory; Wine 8 reports it
      // only as PagefileUsage.
      figures.privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
    return figures;
  }
};

inline double Seconds(ULONGLONG fromTicks) { return (GetTickCount64() - fromTicks) / 1000.0; }

inline std::wstring Wide(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : L""; }

using testing::LongVariant;

// DllGetClassObject of the module in this process.
inline HRESULT STDAPICALLTYPE InProcessGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return ClassTable::GetClassObject(clsid, iid, out);
}

// The class object of `clsid` from the class table, as DllGetClassObject hands it out.
inline ComPtr<IClassFactory> ClassObject(REFCLSID clsid) {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(S_OK, ClassTable::GetClassObject(clsid, IID_IClassFactory,
                                             reinterpret_cast<void**>(factory.Receive())));
  return factory;
}

}  // namespace orvantis::stress
