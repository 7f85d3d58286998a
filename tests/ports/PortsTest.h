// The fixture of the port administration tests: a fresh server object over the
// simulator, with the scripted security seam in place. After each test every
// object, module lock, heap block and simulator buffer must be given back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedSecurity.h"
#include "platform/Owners.h"
#include "ports/RASPort.h"
#include "ports/RRASServer.h"
#include "shell/com/ModuleHeap.h"
#include "shell/com/ServerModule.h"
#include "sim/SimControl.h"
#include "tests/ScopedVariant.h"

namespace orvantis::testing {

// Three ports; the first carries a connection.
inline const char kThreePorts[] =
    "server local\n"
    "port VPN1-0 media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn condition=5 speed=0\n"
    "  connection user=alice domain=CORP remote=LAPTOP7 duration=360 ip=10.0.0.5 in=1200 out=3400\n"
    "port VPN1-1 media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn condition=3 speed=0\n"
    "port COM1 media=rastapi device=\"Standard Modem\" type=modem condition=3 speed=56000\n";

inline std::wstring Wide(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : L""; }

// Reads a text property through its getter.
template <class Object, class Getter>
std::wstring Read(Object* object, Getter getter) {
  if (!object) {
    ADD_FAILURE() << "expected an object, came none";
    return L"(no object)";
  }
  ScopedBstr text;
  EXPECT_EQ(S_OK, (object->*getter)(text.Receive()));
  return Wide(text.Get());
}

// Reads a number property through its getter.
template <class Object>
LONG ReadNumber(Object* object, HRESULT (STDMETHODCALLTYPE Object::*getter)(LONG*)) {
  if (!object) {
    ADD_FAILURE() << "expected an object, came none";
    return 0x5eed;
  }
  LONG value = 0x5eed;
  EXPECT_EQ(S_OK, (object->*getter)(&value));
  return value;
}

// Owns a selector VARIANT for the duration of one call.
struct Selector {
  VARIANT value;
  Selector() { VariantInit(&value); }
  Selector(Selector&& other) noexcept : value(other.value) { VariantInit(&other.value); }
  ~Selector() { VariantClear(&value); }
  static Selector Number(LONG n) {
    Selector s;
    V_VT(&s.value) = VT_I4;
    V_I4(&s.value) = n;
    return s;
  }
  static Selector Name(const wchar_t* name) {
    Selector s;
    V_VT(&s.value) = VT_BSTR;
    V_BSTR(&s.value) = SysAllocString(name);
    return s;
  }
  VARIANT Get() const { return value; }
};

class PortsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SimReset();
    blocksBefore_ = heap::LiveBlocks();
    server_ = TakeNew(new RRASServer);
    ASSERT_TRUE(server_);
  }

  void TearDown() override {
    server_.Reset();
    EXPECT_EQ(0, ServerModule::LockCount()) << "objects or enumerators left alive";
    EXPECT_EQ(blocksBefore_, heap::LiveBlocks()) << "module heap blocks not freed";
    EXPECT_EQ(0, SimOutstandingBuffers()) << "platform buffers not released";
    EXPECT_EQ(0, SimBufferFaults()) << "foreign or doubly released buffers";
  }

  // Loads a fixture and starts the simulator's log afresh.
  void Load(const char* fixture) {
    ASSERT_EQ(0, SimLoadFixture(fixture)) << "fixture line that could not be read";
    SimClearLog();
  }

  void Connect(const char* fixture = kThreePorts) {
    Load(fixture);
    ASSERT_EQ(S_OK, server_->Connect());
    SimClearLog();
  }

  // The simulator's log lines since the last call, and a fresh start.
  static std::vector<std::string> TakeSimCalls() {
    std::string log(SimReadLog(nullptr, 0) + 1, '\0');
    SimReadLog(&log[0], static_cast<DWORD>(log.size()));
    log.resize(log.size() - 1);
    SimClearLog();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(log.substr(start, end - start));
    return lines;
  }

  std::wstring Diagnostic() { return Read(server_.Get(), &RRASServer::get_Diagnostic); }
  LONG Count() { return ReadNumber<IRRASServer>(server_.Get(), &IRRASServer::get_Count); }
  LONG IsConnected() { return ReadNumber<IRRASServer>(server_.Get(), &IRRASServer::get_IsConnected); }

  void SetText(HRESULT (STDMETHODCALLTYPE IRRASServer::*setter)(BSTR), const wchar_t* text) {
    ScopedBstr value(text ? SysAllocString(text) : nullptr);
    ASSERT_EQ(S_OK, (server_.Get()->*setter)(value.Get()));
  }
  void SetUser(const wchar_t* user, const wchar_t* password = nullptr) {
    SetText(&IRRASServer::put_Username, user);
    if (password) SetText(&IRRASServer::put_Password, password);
  }

  // Port n of the list through Item, or null when Item gives VT_EMPTY.
  ComPtr<IRASPort> Port(LONG n) {
    ScopedVariant item;
    EXPECT_EQ(S_OK, server_->get_Item(Selector::Number(n).Get(), item.Receive()));
    if (item.Type() != VT_DISPATCH) return nullptr;
    ComPtr<IRASPort> port;
    V_DISPATCH(item.Get())->QueryInterface(IID_IRASPort, reinterpret_cast<void**>(port.Receive()));
    return port;
  }
  std::wstring PortName(LONG n) {
    ComPtr<IRASPort> port = Port(n);
    return port ? Read(port.Get(), &IRASPort::get_Name) : L"(none)";
  }

  ScriptedSecurity security_;
  ComPtr<RRASServer> server_;

private:
  LONG blocksBefore_ = 0;
};

}  // namespace orvantis::testing
