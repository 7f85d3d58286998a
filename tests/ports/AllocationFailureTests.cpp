// Every allocation failure: each operation runs with the k-th allocation from
// the module's heaps failing, for k = 1, 2, … until a run completes without
// meeting the failure. Each run is a load of its own; the operation must give
// the answer it gives when memory runs out, keep its object's invariants, and
// after everything is released and the module unloaded, no heap block may be
// left. The texts a port keeps come from the module's heaps and are reached;
// the BSTRs handed to a client come from the system's allocator, which this
// switch cannot fail, so the null text of a failed copy-out is not.
#include <functional>

#include "StressSupport.h"
#include "shell/RegistrarTestSupport.h"
#include "shell/registrar/ModuleScript.h"

namespace orvantis::stress {
namespace {

using registrar::ScriptMode;
using registrar::testing::Dump;
using registrar::testing::ExpectedEntries;
using registrar::testing::kProductScripts;
using registrar::testing::ProductScript;
using registrar::testing::ScratchKey;
using registrar::testing::ShortPathOf;
using registrar::testing::ThisExecutablePath;

// A sweep that meets more failures than this has stopped ending.
constexpr LONG kMostFailurePoints = 1000;

// Arms the failure for `action` alone; true when the action met it.
template <class Action>
bool WithFailure(LONG k, Action action) {
  heap::FailAllocation(k);
  action();
  bool met = heap::AllocationsUntilFailure() == 0;
  heap::FailAllocation(0);
  return met;
}

ComPtr<IRRASServer> NewServer() {
  ComPtr<IRRASServer> server;
  EXPECT_EQ(S_OK, ClassObject(CLSID_RRASServer)
                      ->CreateInstance(nullptr, IID_IRRASServer, reinterpret_cast<void**>(server.Receive())));
  return server;
}

ComPtr<IRRASServer> ConnectedServer() {
  ComPtr<IRRASServer> server = NewServer();
  EXPECT_EQ(S_OK, server->Connect());
  return server;
}

ComPtr<IUnknown> ItemAt(IRRASServer* server, const VARIANT& selector) {
  ScopedVariant item;
  EXPECT_EQ(S_OK, server->get_Item(selector, item.Receive()));
  if (item.Type() != VT_DISPATCH) return nullptr;
  return ComPtr<IUnknown>(V_DISPATCH(item.Get()));
}

std::wstring PortName(IUnknown* port) {
  ComPtr<IRASPort> record;
  if (!port || FAILED(port->QueryInterface(IID_IRASPort, reinterpret_cast<void**>(record.Receive()))))
    return L"(no port)";
  ScopedBstr name;
  record->get_Name(name.Receive());
  return Wide(name.Get());
}

LONG Walk(IEnumVARIANT* ports) {
  LONG walked = 0;
  for (ScopedVariant element; ports->Next(1, element.Receive(), nullptr) == S_OK;) ++walked;
  return walked;
}

// The port list's invariants: Count ports by number and the same objects by
// name (the two arrays agree), nothing past Count, and an enumerator over
// exactly Count ports.
void ExpectListIntact(IRRASServer* server) {
  LONG count = -1;
  ASSERT_EQ(S_OK, server->get_Count(&count));
  ASSERT_GE(count, 0);
  ASSERT_LE(count, kFourPortsCount);
  for (LONG n = 1; n <= count; ++n) {
    ComPtr<IUnknown> byNumber = ItemAt(server, LongVariant(n));
    std::wstring name = PortName(byNumber.Get());
    EXPECT_EQ(L"P" + std::to_wstring(n), name) << "port " << n;
    ScopedVariant selector;
    V_VT(selector.Get()) = VT_BSTR;
    V_BSTR(selector.Get()) = SysAllocString(name.c_str());
    EXPECT_EQ(byNumber.Get(), ItemAt(server, *selector.Get()).Get()) << "port " << n << " by name";
  }
  EXPECT_FALSE(ItemAt(server, LongVariant(count + 1))) << "a port past Count " << count;
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, server->get__NewEnum(unknown.Receive()));
  ComPtr<IEnumVARIANT> ports;
  ASSERT_EQ(S_OK, unknown.As(&ports));
  EXPECT_EQ(count, Walk(ports.Get()));
}

// --- The operations; each returns whether it met the failure. ---

bool ClassObjectRun(REFCLSID clsid, LONG k) {
  void* out = reinterpret_cast<void*>(1);
  HRESULT hr = S_OK;
  bool met = WithFailure(k, [&] { hr = ClassTable::GetClassObject(clsid, IID_IClassFactory, &out); });
  if (met) {
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(nullptr, out);
    for (ClassEntry* entry = ClassTable::Entries(); entry->clsid; ++entry)
      EXPECT_EQ(nullptr, entry->classObject) << "a class object cached after a failure";
    // A later request tries again.
    EXPECT_EQ(S_OK, ClassTable::GetClassObject(clsid, IID_IClassFactory, &out));
  }
  if (!met) EXPECT_EQ(S_OK, hr);
  if (out) static_cast<IUnknown*>(out)->Release();
  return met;
}

bool CreateRun(REFCLSID clsid, REFIID iid, LONG k) {
  ComPtr<IClassFactory> factory = ClassObject(clsid);
  const LONG locks = ServerModule::LockCount();
  void* out = reinterpret_cast<void*>(1);
  HRESULT hr = S_OK;
  bool met = WithFailure(k, [&] { hr = factory->CreateInstance(nullptr, iid, &out); });
  if (met) {
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(locks, ServerModule::LockCount()) << "a failed creation holds the module";
  } else {
    EXPECT_EQ(S_OK, hr);
    if (out) static_cast<IUnknown*>(out)->Release();
  }
  return met;
}

bool ConnectRun(LONG k) {
  ComPtr<IRRASServer> server = NewServer();
  bool met = WithFailure(k, [&] { EXPECT_EQ(S_OK, server->Connect()); });
  LONG connected = 0, count = 0;
  server->get_IsConnected(&connected);
  server->get_Count(&count);
  EXPECT_EQ(1, connected) << "a short list is still a session";
  EXPECT_EQ(met ? count : kFourPortsCount, count) << "every port is listed when memory suffices";
  if (met) EXPECT_LT(count, kFourPortsCount) << "a failure met while listing ports";
  ExpectListIntact(server.Get());
  // The short list refreshes, and the next Connect lists every port.
  EXPECT_EQ(S_OK, server->Refresh());
  EXPECT_EQ(S_OK, server->Connect());
  server->get_Count(&count);
  EXPECT_EQ(kFourPortsCount, count) << "Connect after the failure";
  return met;
}

bool RefreshRun(LONG k) {
  ComPtr<IRRASServer> server = ConnectedServer();
  bool met = WithFailure(k, [&] { EXPECT_EQ(S_OK, server->Refresh()); });
  ComPtr<IRASPort> port;
  ItemAt(server.Get(), LongVariant(2)).As(&port);
  ScopedBstr user;
  EXPECT_EQ(S_OK, port->get_Username(user.Receive()));
  EXPECT_EQ(L"dana", Wide(user.Get()));
  return met;
}

bool NewEnumRun(bool connected, LONG k) {
  ComPtr<IRRASServer> server = connected ? ConnectedServer() : NewServer();
  const LONG locks = ServerModule::LockCount();
  IUnknown* out = reinterpret_cast<IUnknown*>(1);
  HRESULT hr = S_OK;
  bool met = WithFailure(k, [&] { hr = server->get__NewEnum(&out); });
  ComPtr<IUnknown> enumerator = ComPtr<IUnknown>::Adopt(out);
  if (met) {
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(locks, ServerModule::LockCount()) << "the partly built enumerator lives on";
  } else {
    EXPECT_EQ(S_OK, hr);
    ComPtr<IEnumVARIANT> ports;
    EXPECT_EQ(S_OK, enumerator.As(&ports));
    if (ports) EXPECT_EQ(connected ? kFourPortsCount : 0, Walk(ports.Get()));
  }
  return met;
}

bool CloneRun(LONG k) {
  ComPtr<IRRASServer> server = ConnectedServer();
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(S_OK, server->get__NewEnum(unknown.Receive()));
  ComPtr<IEnumVARIANT> ports;
  unknown.As(&ports);
  ScopedVariant first;
  EXPECT_EQ(S_OK, ports->Next(1, first.Receive(), nullptr));
  IEnumVARIANT* clone = reinterpret_cast<IEnumVARIANT*>(1);
  HRESULT hr = S_OK;
  bool met = WithFailure(k, [&] { hr = ports->Clone(&clone); });
  ComPtr<IEnumVARIANT> owned = ComPtr<IEnumVARIANT>::Adopt(clone);
  if (met) {
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(nullptr, clone);
  } else {
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(kFourPortsCount - 1, Walk(owned.Get())) << "the clone starts where its source stands";
  }
  EXPECT_EQ(kFourPortsCount - 1, Walk(ports.Get()));
  return met;
}

// Every other member of both interfaces, Item and port control included, with
// the values each must give.
bool MembersRun(LONG k) {
  ComPtr<IRRASServer> server = ConnectedServer();
  EXPECT_EQ(S_OK, server->Refresh());
  ComPtr<IRASPort> port;
  ItemAt(server.Get(), LongVariant(2)).As(&port);
  if (!port) {
    ADD_FAILURE() << "no port 2";
    return false;
  }
  std::wstring texts;
  LONG numbers = 0;
  auto text = [&](auto* object, auto getter) {
    ScopedBstr value;
    EXPECT_EQ(S_OK, (object->*getter)(value.Receive()));
    texts += Wide(value.Get()) + L"|";
  };
  auto number = [&](auto* object, auto getter) {
    LONG value = 0;
    EXPECT_EQ(S_OK, (object->*getter)(&value));
    numbers += value;
  };
  bool met = WithFailure(k, [&] {
    ScopedBstr name(SysAllocString(L"RAS02"));
    EXPECT_EQ(S_OK, server->put_Server(name.Get()));
    text(server.Get(), &IRRASServer::get_Server);
    EXPECT_EQ(S_OK, server->put_Username(nullptr));
    text(server.Get(), &IRRASServer::get_Username);
    EXPECT_EQ(S_OK, server->put_Password(name.Get()));
    EXPECT_EQ(S_OK, server->HangUpPort(LongVariant(9)));
    text(server.Get(), &IRRASServer::get_Diagnostic);
    number(server.Get(), &IRRASServer::get_IsConnected);
    number(server.Get(), &IRRASServer::get_Count);
    EXPECT_TRUE(ItemAt(server.Get(), LongVariant(4)));
    EXPECT_EQ(S_OK, server->ResetPort(LongVariant(1)));
    ScopedBstr nobody(SysAllocString(L"nobody"));
    LONG hungUp = -1;
    EXPECT_EQ(S_OK, server->HangUpUser(nobody.Get(), &hungUp));
    numbers += hungUp;
    ScopedBstr account;
    EXPECT_EQ(S_OK, server->get_WhoamiProcess(account.Receive()));
    EXPECT_EQ(S_OK, server->get_Whoami(account.Receive()));
    for (auto getter : {&IRASPort::get_Name, &IRASPort::get_MediaName, &IRASPort::get_DeviceName,
                        &IRASPort::get_DeviceType, &IRASPort::get_ConditionName, &IRASPort::get_Username,
                        &IRASPort::get_Domain, &IRASPort::get_RemoteMachine, &IRASPort::get_IP})
      text(port.Get(), getter);
    for (auto getter : {&IRASPort::get_Condition, &IRASPort::get_ConnectDuration, &IRASPort::get_BytesIn,
                        &IRASPort::get_BytesOut, &IRASPort::get_Speed})
      number(port.Get(), getter);
  });
  EXPECT_EQ(L"RAS02||Type=3,Value=9|P2|L2TP|WAN Miniport (L2TP)|vpn|Authenticated|dana|CORP|DANA-PC|10.9.0.2|",
            texts);
  EXPECT_EQ(1 + kFourPortsCount + 0 + 5 + 600 + 1000 + 2000 + 10000000, numbers);
  return met;
}

// The first late-bound call loads the type information and its name cache.
bool LateBindingRun(LONG k) {
  ComPtr<IRRASServer> server = NewServer();
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"Count")};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = S_OK;
  bool met = WithFailure(k, [&] { hr = server->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); });
  if (met) {
    EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << "0x" << std::hex << hr;
  } else {
    EXPECT_EQ(S_OK, hr);
  }
  if (hr == S_OK) EXPECT_EQ(1, id);
  // A later call loads what the failure left unloaded.
  LPOLESTR lower[] = {const_cast<LPOLESTR>(L"count")};
  EXPECT_EQ(S_OK, server->GetIDsOfNames(IID_NULL, lower, 1, LOCALE_USER_DEFAULT, &id));
  EXPECT_EQ(1, id);
  DISPPARAMS none = {};
  ScopedVariant count;
  EXPECT_EQ(S_OK, server->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, count.Receive(),
                                 nullptr, nullptr));
  EXPECT_EQ(VT_I4, count.Type());
  return met;
}

// A product script run below a scratch key: E_OUTOFMEMORY with nothing
// written, or every entry. Removal under the failure leaves the entries.
bool RegistrationRun(const ProductScript& script, HKEY scratch, ScriptMode mode, LONG k) {
  const HMODULE self = GetModuleHandleW(nullptr);
  const std::string registered = "CLSID\n" + ExpectedEntries(script, ShortPathOf(ThisExecutablePath()));
  if (mode == ScriptMode::Unregister) EXPECT_EQ(S_OK, registrar::RunModuleScript(self, script.id, ScriptMode::Register, scratch));
  const std::string before = Dump(scratch);
  HRESULT hr = S_OK;
  bool met = WithFailure(k, [&] { hr = registrar::RunModuleScript(self, script.id, mode, scratch); });
  if (met) {
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(before, Dump(scratch)) << "the registry changed under a failed script";
  } else {
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(mode == ScriptMode::Register ? registered : "CLSID\n", Dump(scratch));
  }
  RegDeleteTreeW(scratch, nullptr);
  return met;
}

// --- The sweep ---

// Runs `run` for k = 1, 2, … until it completes without meeting its failure;
// returns the number of failure points met.
LONG SweepFailures(const std::function<bool(LONG)>& run) {
  const LONG blocksBefore = heap::LiveBlocks();
  for (LONG k = 1; k <= kMostFailurePoints; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " failing");
    LoadedModule module;
    SimReset();
    SimEnableLog(FALSE);
    EXPECT_EQ(0, SimLoadFixture(kFourPorts));
    bool met = run(k);
    EXPECT_EQ(0, ServerModule::LockCount()) << "objects left alive";
    module.Unload();
    EXPECT_EQ(blocksBefore, heap::LiveBlocks()) << "module heap blocks never freed";
    EXPECT_EQ(0, SimOutstandingBuffers()) << "platform buffers not released";
    if (!met || ::testing::Test::HasFailure()) return met ? k : k - 1;
  }
  ADD_FAILURE() << "still meeting failures after " << kMostFailurePoints << " allocations";
  return kMostFailurePoints;
}

struct Operation {
  const char* name;
  std::function<bool(LONG)> run;
  bool allocates;  // whether it takes memory from the module's heaps at all
};

void Sweep(const Operation& operation) {
  LONG points = SweepFailures(operation.run);
  std::printf("%s: %ld allocation failure points\n", operation.name, static_cast<long>(points));
  if (operation.allocates) EXPECT_GT(points, 0) << "the sweep met no failure";
}

TEST(AllocationFailure, ClassObjectsAndObjects) {
  const Operation operations[] = {
      {"class object of RRASServer", [](LONG k) { return ClassObjectRun(CLSID_RRASServer, k); }, true},
      {"class object of RASPort", [](LONG k) { return ClassObjectRun(CLSID_RASPort, k); }, true},
      {"RRASServer creation", [](LONG k) { return CreateRun(CLSID_RRASServer, IID_IRRASServer, k); }, true},
      {"RASPort creation", [](LONG k) { return CreateRun(CLSID_RASPort, IID_IRASPort, k); }, true},
  };
  for (const Operation& operation : operations) Sweep(operation);
}

TEST(AllocationFailure, PortAdministration) {
  const Operation operations[] = {
      {"Connect", ConnectRun, true},
      {"Refresh", RefreshRun, false},
      {"_NewEnum over four ports", [](LONG k) { return NewEnumRun(true, k); }, true},
      {"_NewEnum over no ports", [](LONG k) { return NewEnumRun(false, k); }, true},
      {"enumerator Clone", CloneRun, true},
      {"Item, port control, every getter and setter", MembersRun, false},
  };
  for (const Operation& operation : operations) Sweep(operation);
}

TEST(AllocationFailure, LateBinding) {
  ComPtr<ITypeLib> library;
  if (FAILED(LoadRegTypeLib(LIBID_ORVANTISLib, 1, 0, 0, library.Receive())))
    GTEST_SKIP() << "the type library is not registered";
  library.Reset();
  Sweep({"first late-bound call", LateBindingRun, true});
}

TEST(AllocationFailure, Registration) {
  ScratchKey scratch;
  for (const ProductScript& script : kProductScripts) {
    for (ScriptMode mode : {ScriptMode::Register, ScriptMode::Unregister}) {
      std::string name = std::string(mode == ScriptMode::Register ? "registration" : "removal") + " of " +
                         script.className + "'s script";
      Sweep({name.c_str(), [&](LONG k) { return RegistrationRun(script, scratch.Get(), mode, k); }, true});
    }
  }
}

}  // namespace
}  // namespace orvantis::stress
