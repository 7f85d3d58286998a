// Orvantis.dll as a plain library: DllGetClassObject, the class objects and
// DllCanUnloadNow across the lifetimes of objects, class objects, LockServer
// and ports or enumerators that outlive their server.
#include "ClientTest.h"

namespace client {
namespace {

// {5C0A3B1E-7F3D-4C55-9E61-2B8D04A1C7E9}: no class of the module.
const CLSID kUnknownClass = {0x5c0a3b1e, 0x7f3d, 0x4c55, {0x9e, 0x61, 0x2b, 0x8d, 0x04, 0xa1, 0xc7, 0xe9}};

// Any object will do as an outer object; it is never called.
class Outer : public IUnknown {
public:
  // Refuses each interface it is asked for, yet clears the out-pointer, as COM requires of a
  // failed QueryInterface.
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the object lives on a test's stack: nothing is counted and no
  // Release may delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// gtest builds a fresh fixture for each test, so each test starts with its own LoadLibrary through
// module_. Locals of a test body are destroyed before the fixture, so a ComPtr left over after a
// failed ASSERT still releases into a loaded library.
class ClassObject : public ::testing::Test {
protected:
  Module module_;
};

// This is the baseline the other tests come back to: S_OK here means that loading by itself leaves
// nothing counted against the module.
TEST_F(ClassObject, UnloadableStraightAfterLoad) { EXPECT_EQ(S_OK, module_.CanUnloadNow()); }

TEST_F(ClassObject, OneClassObjectPerClassHoldingTheModule) {
  ComPtr<IClassFactory> first = module_.Factory(CLSID_RRASServer);
  ComPtr<IClassFactory> second = module_.Factory(CLSID_RRASServer);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Get(), second.Get()) << "two requests give the same class object";
  ComPtr<IClassFactory> port = module_.Factory(CLSID_RASPort);
  EXPECT_NE(first.Get(), port.Get()) << "each class has its own class object";
  // Released early so that only first and second hold the module during the countdown below; a
  // reference left in port would keep the last check at S_FALSE.
  port.Reset();

  ComPtr<IUnknown> unknown;
  // COM identity requires a query for IUnknown to give the same pointer each time. The query also
  // adds a reference, which is why unknown is reset before the counting starts.
  EXPECT_EQ(S_OK, first.As(&unknown));
  EXPECT_EQ(static_cast<IUnknown*>(first.Get()), unknown.Get()) << "IUnknown of the class object";
  unknown.Reset();

  EXPECT_EQ(S_FALSE, module_.CanUnloadNow()) << "two references held";
  // Both pointers name one object, so S_FALSE after this release shows that references are counted
  // one by one rather than the object being dropped at the first Release.
  first.Reset();
  EXPECT_EQ(S_FALSE, module_.CanUnloadNow()) << "one reference held";
  second.Reset();
  EXPECT_EQ(S_OK, module_.CanUnloadNow()) << "all references released";
}

TEST_F(ClassObject, RefusedRequestsClearTheOutPointer) {
  struct Case {
    const char* what;
    const CLSID* clsid;
    const IID* iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"a class not in the module", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
      {"RRASServer's class object as IDispatch", &CLSID_RRASServer, &IID_IDispatch, E_NOINTERFACE},
      {"RRASServer's class object as IRRASServer", &CLSID_RRASServer, &IID_IRRASServer, E_NOINTERFACE},
      {"RASPort's class object as IClassFactory2", &CLSID_RASPort, &IID_IClassFactory2, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    // The non-null start value makes the clearing visible: had out begun as null, a call that
    // never touched it would pass too.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.expected, module_.GetClassObject(*c.clsid, *c.iid, &out)) << c.what;
    EXPECT_EQ(nullptr, out) << c.what << ": the out-pointer is cleared";
  }
  // Class and interface are both valid here, so the null out-pointer is the one reason left for a
  // refusal.
  EXPECT_EQ(E_POINTER, module_.GetClassObject(CLSID_RRASServer, IID_IClassFactory, nullptr));
  EXPECT_EQ(S_OK, module_.CanUnloadNow()) << "no refused request holds the module";
}

TEST_F(ClassObject, CreateInstanceRefusalsCreateNothing) {
  Outer outer;
  struct Case {
    const char* what;
    const CLSID* clsid;
    IUnknown* outer;
    const IID* iid;
    HRESULT expected;
  };
  // The first three rows pass an outer object, and even IID_IUnknown, the one interface COM allows
  // when aggregating, is refused, so aggregation itself is the cause. The last two pass no outer
  // object and ask each class for the other's interface.
  const Case cases[] = {
      {"RRASServer aggregated, as IUnknown", &CLSID_RRASServer, &outer, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {"RRASServer aggregated, as IRRASServer", &CLSID_RRASServer, &outer, &IID_IRRASServer, CLASS_E_NOAGGREGATION},
      {"RASPort aggregated, as IUnknown", &CLSID_RASPort, &outer, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {"RASPort as IRRASServer", &CLSID_RASPort, nullptr, &IID_IRRASServer, E_NOINTERFACE},
      {"RRASServer as IRASPort", &CLSID_RRASServer, nullptr, &IID_IRASPort, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    ComPtr<IClassFactory> factory = module_.Factory(*c.clsid);
    ASSERT_TRUE(factory) << c.what;
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.expected, factory->CreateInstance(c.outer, *c.iid, &out)) << c.what;
    EXPECT_EQ(nullptr, out) << c.what << ": the out-pointer is cleared";
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr)) << "null out-pointer";
    // The class object holds the module as well, so it has to go before the check; S_FALSE
    // afterwards would point to an object left behind by a refused call.
    factory.Reset();
    EXPECT_EQ(S_OK, module_.CanUnloadNow()) << c.what << ": no object was left alive";
  }
}

TEST_F(ClassObject, LockServerHoldsTheModule) {
  ComPtr<IClassFactory> factory = module_.Factory(CLSID_RASPort);
  ASSERT_TRUE(factory);
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  // With the last class object pointer gone, the lock alone has to keep the answer at S_FALSE.
  factory.Reset();
  EXPECT_EQ(S_FALSE, module_.CanUnloadNow()) << "locked, class object released";
  // The unlock goes through a newly requested pointer, so the lock must outlast the pointer it was
  // taken through. Each LockServer(TRUE) needs one matching FALSE before the module can report
  // S_OK.
  factory = module_.Factory(CLSID_RASPort);
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  factory.Reset();
  EXPECT_EQ(S_OK, module_.CanUnloadNow()) << "unlocked";
}

TEST_F(ClassObject, EveryObjectHoldsTheModule) {
  for (const CLSID* clsid : {&CLSID_RRASServer, &CLSID_RASPort}) {
    ComPtr<IUnknown> object;
    {
      // The inner scope releases the class object before the check below, so that S_FALSE there is
      // owed to the created object alone.
      ComPtr<IClassFactory> factory = module_.Factory(*clsid);
      ASSERT_TRUE(factory);
      EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(object.Receive())));
    }
    EXPECT_EQ(S_FALSE, module_.CanUnloadNow()) << "an object is alive";
    object.Reset();
    EXPECT_EQ(S_OK, module_.CanUnloadNow()) << "the object is gone";
  }
}

TEST_F(ClassObject, PortsAndEnumeratorsOutliveTheirServer) {
  ComPtr<IRRASServer> server;
  {
    ComPtr<IClassFactory> factory = module_.Factory(CLSID_RRASServer);
    ASSERT_TRUE(factory);
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IRRASServer, reinterpret_cast<void**>(server.Receive())));
  }
  ASSERT_EQ(S_OK, server->Connect()) << "to the simulator's built-in local server";
  LONG count = 0;
  ASSERT_EQ(S_OK, server->get_Count(&count));
  ASSERT_GE(count, 1) << "the built-in local server has ports";

  ScopedVariant first;
  // Items are numbered from 1, so this is the first port; the check on count above makes sure that
  // it exists.
  ASSERT_EQ(S_OK, server->get_Item(LongVariant(1), first.Receive()));
  ASSERT_EQ(VT_DISPATCH, first.Type());
  ComPtr<IRASPort> port;
  // QueryInterface takes a reference of its own, so first can be reset and port alone then keeps
  // the object alive.
  ASSERT_EQ(S_OK, V_DISPATCH(first.Get())->QueryInterface(IID_IRASPort, reinterpret_cast<void**>(port.Receive())));
  first.Reset();
  ComPtr<IUnknown> enumerator;
  ASSERT_EQ(S_OK, server->get__NewEnum(enumerator.Receive()));
  ScopedBstr name;
  ASSERT_EQ(S_OK, port->get_Name(name.Receive()));

  // This is the test's last reference to the server. The name was read beforehand so that the same
  // getter can be compared with it once the server pointer is gone.
  server.Reset();
  EXPECT_EQ(S_FALSE, module_.CanUnloadNow()) << "a port and an enumerator outlive the server";
  ScopedBstr nameAfter;
  EXPECT_EQ(S_OK, port->get_Name(nameAfter.Receive()));
  EXPECT_EQ(Text(name.Get()), Text(nameAfter.Get())) << "the port keeps its values";
  port.Reset();
  EXPECT_EQ(S_FALSE, module_.CanUnloadNow()) << "the enumerator outlives the server";

  ComPtr<IEnumVARIANT> ports;
  ASSERT_EQ(S_OK, enumerator.As(&ports));
  // As has added a reference under IEnumVARIANT; dropping the IUnknown pointer leaves ports as the
  // only hold on the enumerator.
  enumerator.Reset();
  ScopedVariant yielded;
  ULONG fetched = 0;
  EXPECT_EQ(S_OK, ports->Next(1, yielded.Receive(), &fetched)) << "the snapshot still yields ports";
  EXPECT_EQ(VT_DISPATCH, yielded.Type());
  // The yielded variant holds a port and ports holds the enumerator, so both must be released
  // before the module can report S_OK.
  yielded.Reset();
  ports.Reset();
  EXPECT_EQ(S_OK, module_.CanUnloadNow()) << "nothing is left";
}

}  // namespace
}  // namespace client
