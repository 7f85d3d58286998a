// The port list: building it, the selector, Item, the enumerator, and who
// holds which reference.
#include <functional>

#include "PortsTest.h"

namespace orvantis::testing {
namespace {

// The third port is named "2": a string selector is always a name.
const char kSelectorPorts[] =
    "server local\n"
    "port COM1 media=rastapi device=\"Standard Modem\" type=modem condition=3\n"
    "port VPN1-0 media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn condition=3\n"
    "port 2 media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn condition=3\n";

using PortListTest = PortsTest;

TEST_F(PortListTest, EnumerationAsksForOneRecordPerCallAndTakesTheIdentity) {
  Load(kThreePorts);
  // Connecting through the server directly, after Load, keeps the connection and enumeration calls
  // in the log for the comparison below.
  server_->Connect();
  ASSERT_EQ(3, Count());
  // One record per call, of this build's layout (380 bytes on 32-bit Windows,
  // 392 on 64-bit); a call that returns 0 still goes on until the resume
  // handle comes back unchanged.
  const std::string pref = "pref=" + std::to_string(sizeof(RAS_PORT_0));
  // With three ports the resume handle goes 0, 1, 2, 3. The third call returns 0 but moved the
  // handle from 2 to 3, so a fourth follows; it reads nothing and leaves 3 as it was, which ends
  // the loop. Each call that read a record has its buffer freed before the next one, and the empty
  // last call has none to free.
  const std::vector<std::string> expected = {
      "MprAdminServerConnect server=(local) -> 0",
      "MprAdminPortEnum level=0 " + pref + " resume=0 -> 234 read=1 resume=1",
      "MprAdminBufferFree -> 0",
      "MprAdminPortEnum level=0 " + pref + " resume=1 -> 234 read=1 resume=2",
      "MprAdminBufferFree -> 0",
      "MprAdminPortEnum level=0 " + pref + " resume=2 -> 0 read=1 resume=3",
      "MprAdminBufferFree -> 0",
      "MprAdminPortEnum level=0 " + pref + " resume=3 -> 0 read=0 resume=3",
  };
  EXPECT_EQ(expected, TakeSimCalls());
  ComPtr<IRASPort> port = Port(1);
  EXPECT_EQ(L"VPN1-0", Read(port.Get(), &IRASPort::get_Name));
  EXPECT_EQ(L"PPTP", Read(port.Get(), &IRASPort::get_MediaName));
  EXPECT_EQ(L"WAN Miniport (PPTP)", Read(port.Get(), &IRASPort::get_DeviceName));
  EXPECT_EQ(L"vpn", Read(port.Get(), &IRASPort::get_DeviceType));
  // Status waits for Refresh.
  EXPECT_EQ(0, ReadNumber(port.Get(), &IRASPort::get_Condition));
  EXPECT_EQ(L"", Read(port.Get(), &IRASPort::get_Username));
  EXPECT_EQ(L"", Read(port.Get(), &IRASPort::get_ConditionName));
}

// A server that returns more records than the preferred length asks for: every
// record of each call joins the list, in order.
TEST_F(PortListTest, EveryRecordOfACallJoinsTheList) {
  Load("server local\n"
       "ports P 5 condition=3\n"
       "enumeration records=2\n");
  server_->Connect();
  const std::string pref = "pref=" + std::to_string(sizeof(RAS_PORT_0));
  std::vector<std::string> enumerations;
  // Only the enumeration calls matter here, so the connect and buffer calls are filtered out.
  for (const std::string& call : TakeSimCalls())
    if (call.find("MprAdminPortEnum") == 0) enumerations.push_back(call);
  // Five records at two per call arrive as 2, 2 and 1. The resume handle advances by the number
  // read, 0 to 2 to 4 to 5, and a final call at 5 confirms the end.
  const std::vector<std::string> expected = {
      "MprAdminPortEnum level=0 " + pref + " resume=0 -> 234 read=2 resume=2",
      "MprAdminPortEnum level=0 " + pref + " resume=2 -> 234 read=2 resume=4",
      "MprAdminPortEnum level=0 " + pref + " resume=4 -> 0 read=1 resume=5",
      "MprAdminPortEnum level=0 " + pref + " resume=5 -> 0 read=0 resume=5",
  };
  EXPECT_EQ(expected, enumerations);
  std::vector<std::wstring> names;
  for (LONG n = 1; n <= Count(); ++n) names.push_back(PortName(n));
  EXPECT_EQ((std::vector<std::wstring>{L"P1", L"P2", L"P3", L"P4", L"P5"}), names);
}

// A case fills an initialised variant through make and states the number it must resolve to. Zero
// means that no port was selected; a nonzero result need not be inside the list.
struct SelectorCase {
  const char* label;
  std::function<void(VARIANT&)> make;
  LONG expected;
};

TEST_F(PortListTest, SelectorTable) {
  Connect(kSelectorPorts);
  // The by-reference cases point at these locals, so they must stay alive and unmoved until the
  // loop over the cases has ended.
  LONG two = 2;
  BSTR name = SysAllocString(L"vpn1-0");
  VARIANT i4Two, i2Two, boolean, byRefInner;
  VariantInit(&i4Two);
  V_VT(&i4Two) = VT_I4, V_I4(&i4Two) = 2;
  V_VT(&i2Two) = VT_I2, V_I2(&i2Two) = 2;
  V_VT(&boolean) = VT_BOOL, V_BOOL(&boolean) = VARIANT_TRUE;
  V_VT(&byRefInner) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&byRefInner) = &i4Two;
  VARIANT text;
  // This variant borrows the string in name, which stays the owner and is freed once at the end of
  // the test.
  V_VT(&text) = VT_BSTR, V_BSTR(&text) = name;

  // Returns a maker that sets the type tag first and then lets assign store the payload in the
  // matching union member.
  auto set = [](VARTYPE type, auto assign) {
    return [type, assign](VARIANT& v) { V_VT(&v) = type; assign(v); };
  };
  // Accepted are I2, I4, UI1, R4, R8 and BSTR, directly or through one reference; other types give
  // 0 even when they could be converted to 2. Integers pass through without a range check, so 99
  // stays 99, whereas 1e10 does not fit a LONG and gives 0. A fraction is rounded: 1.7 gives 2.
  // Text is never read as a number: "2" finds the third port by its name, and "1" finds none. A
  // reference to a reference is not followed further.
  const SelectorCase cases[] = {
      {"I4 2", set(VT_I4, [](VARIANT& v) { V_I4(&v) = 2; }), 2},
      {"I4 -1 unchanged", set(VT_I4, [](VARIANT& v) { V_I4(&v) = -1; }), -1},
      {"I4 99 unchanged", set(VT_I4, [](VARIANT& v) { V_I4(&v) = 99; }), 99},
      {"I2 2", set(VT_I2, [](VARIANT& v) { V_I2(&v) = 2; }), 2},
      {"UI1 3", set(VT_UI1, [](VARIANT& v) { V_UI1(&v) = 3; }), 3},
      {"R4 3.0", set(VT_R4, [](VARIANT& v) { V_R4(&v) = 3.0f; }), 3},
      {"R8 2.0", set(VT_R8, [](VARIANT& v) { V_R8(&v) = 2.0; }), 2},
      {"R8 1.7 rounds", set(VT_R8, [](VARIANT& v) { V_R8(&v) = 1.7; }), 2},
      {"R8 1e10 fails to convert", set(VT_R8, [](VARIANT& v) { V_R8(&v) = 1e10; }), 0},
      {"R8 -3e9 fails to convert", set(VT_R8, [](VARIANT& v) { V_R8(&v) = -3e9; }), 0},
      {"BSTR other case", [&](VARIANT& v) { v = text; }, 2},
      {"BSTR \"2\" is a name", set(VT_BSTR, [](VARIANT& v) { V_BSTR(&v) = SysAllocString(L"2"); }), 3},
      {"BSTR \"1\" names none", set(VT_BSTR, [](VARIANT& v) { V_BSTR(&v) = SysAllocString(L"1"); }), 0},
      {"BSTR up to its null", set(VT_BSTR, [](VARIANT& v) { V_BSTR(&v) = SysAllocStringLen(L"COM1\0x", 6); }), 1},
      {"null BSTR", set(VT_BSTR, [](VARIANT& v) { V_BSTR(&v) = nullptr; }), 0},
      {"EMPTY", [](VARIANT& v) { VariantInit(&v); }, 0},
      {"BOOL", [&](VARIANT& v) { v = boolean; }, 0},
      {"DATE", set(VT_DATE, [](VARIANT& v) { V_DATE(&v) = 2.0; }), 0},
      {"CY", set(VT_CY, [](VARIANT& v) { V_CY(&v).int64 = 20000; }), 0},
      {"I1", set(VT_I1, [](VARIANT& v) { V_I1(&v) = 2; }), 0},
      {"UI2", set(VT_UI2, [](VARIANT& v) { V_UI2(&v) = 2; }), 0},
      {"UI4", set(VT_UI4, [](VARIANT& v) { V_UI4(&v) = 2; }), 0},
      {"DECIMAL", [](VARIANT& v) { VarDecFromI4(2, &V_DECIMAL(&v)); V_VT(&v) = VT_DECIMAL; }, 0},
      {"DISPATCH", set(VT_DISPATCH, [](VARIANT& v) { V_DISPATCH(&v) = nullptr; }), 0},
      {"ARRAY of I4", set(VT_ARRAY | VT_I4, [](VARIANT& v) { V_ARRAY(&v) = nullptr; }), 0},
      {"VARIANT, not by reference", set(VT_VARIANT, [](VARIANT& v) { V_I4(&v) = 2; }), 0},
      // By reference, as script hosts pass variables: followed one level.
      {"BYREF VARIANT -> I4 2", [&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&v) = &i4Two; }, 2},
      {"BYREF VARIANT -> I2 2", [&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&v) = &i2Two; }, 2},
      {"BYREF VARIANT -> BSTR", [&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&v) = &text; }, 2},
      {"BYREF VARIANT -> BOOL", [&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&v) = &boolean; }, 0},
      {"BYREF VARIANT -> BYREF VARIANT", [&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&v) = &byRefInner; }, 0},
      {"BYREF VARIANT null", set(VT_BYREF | VT_VARIANT, [](VARIANT& v) { V_VARIANTREF(&v) = nullptr; }), 0},
      {"BYREF I4", [&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_I4, V_I4REF(&v) = &two; }, 2},
      {"BYREF I4 null", set(VT_BYREF | VT_I4, [](VARIANT& v) { V_I4REF(&v) = nullptr; }), 0},
      {"BYREF BSTR", [&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_BSTR, V_BSTRREF(&v) = &name; }, 2},
      {"BYREF BOOL", [&](VARIANT& v) { V_VT(&v) = VT_BYREF | VT_BOOL, V_BOOLREF(&v) = &V_BOOL(&boolean); }, 0},
      {"BYREF ARRAY", set(VT_BYREF | VT_ARRAY | VT_I4, [](VARIANT& v) { V_ARRAYREF(&v) = nullptr; }), 0},
  };
  for (const SelectorCase& c : cases) {
    VARIANT selector;
    VariantInit(&selector);
    c.make(selector);
    EXPECT_EQ(c.expected, server_->ResolvePortSelector(selector)) << c.label;
    // The string cases that allocate leave the variant owning its text, so it is released here.
    // The case that borrows name is skipped, because clearing it would free a string that later
    // cases still use and that is freed below. By-reference cases carry VT_BYREF in their type and
    // do not match VT_BSTR.
    if (V_VT(&selector) == VT_BSTR && V_BSTR(&selector) != name) VariantClear(&selector);
  }
  SysFreeString(name);
}

// Resolution needs a port list, not a server.
TEST(PortSelector, ResolvesOverAPortListAlone) {
  PortList ports;
  {
    // The builder goes out of scope before any lookup, so the ports in the list have to stay
    // usable without it.
    PortSlabBuilder slabs;
    for (const wchar_t* name : {L"COM1", L"VPN1-0"}) {
      // Zeroing the record leaves its other text fields empty and the copied name null-terminated.
      RAS_PORT_0 record{};
      lstrcpyW(record.wszPortName, name);
      ASSERT_TRUE(ports.Append(RASPort::FromRecord(record, slabs)));
    }
  }
  VARIANT number;
  V_VT(&number) = VT_I2, V_I2(&number) = 2;
  struct Case {
    const char* label;
    Selector selector;
    LONG expected;
  };
  // Number 7 resolves to 7 although the list holds two ports: the resolver does not check a number
  // against the list, so whoever uses the result has to.
  const Case cases[] = {
      {"name in other letter case", Selector::Name(L"vpn1-0"), 2},
      {"unknown name", Selector::Name(L"COM2"), 0},
      {"number beyond the list", Selector::Number(7), 7},
      {"variable holding a number", [&] {
         Selector s;
         V_VT(&s.value) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&s.value) = &number;
         return s;
       }(), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ResolveSelector(ports, c.selector.Get())) << c.label;
}

TEST_F(PortListTest, ItemGivesTheSelectedPortOrEmpty) {
  Connect(kSelectorPorts);
  EXPECT_EQ(L"COM1", PortName(1));
  EXPECT_EQ(L"2", PortName(3));
  // Numbers start at 1, so 0 and -1 lie before the list and 4 lies just past its three ports.
  for (LONG outside : {0, 4, -1}) EXPECT_FALSE(Port(outside)) << outside;

  // Item by a VBScript variable: by reference to a variant.
  VARIANT index, byRef;
  V_VT(&index) = VT_I2, V_I2(&index) = 2;
  V_VT(&byRef) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&byRef) = &index;
  ScopedVariant item;
  ASSERT_EQ(S_OK, server_->get_Item(byRef, item.Receive()));
  ASSERT_EQ(VT_DISPATCH, item.Type());
  ComPtr<IRASPort> second = Port(2);
  // Two lookups through different selectors must give the same pointer: Item hands out the listed
  // object, not a new wrapper for each call.
  EXPECT_EQ(static_cast<IDispatch*>(second.Get()), V_DISPATCH(item.Get())) << "one object per port";

  // The out-parameter's incoming content is ignored, not freed.
  VARIANT garbage;
  // Clearing this variant would try to free a string at address 0x10, so an implementation that
  // clears before writing would fail here.
  V_VT(&garbage) = VT_BSTR, V_BSTR(&garbage) = reinterpret_cast<BSTR>(0x10);
  // A number without a port is no error: the call succeeds and the result is VT_EMPTY.
  ASSERT_EQ(S_OK, server_->get_Item(Selector::Number(9).Get(), &garbage));
  EXPECT_EQ(VT_EMPTY, V_VT(&garbage));
}

TEST_F(PortListTest, BeforeConnectTheListIsEmpty) {
  EXPECT_FALSE(Port(1));
  ComPtr<IUnknown> unknown;
  // An empty list still gives a working enumerator, so a script's For Each simply runs zero times.
  ASSERT_EQ(S_OK, server_->get__NewEnum(unknown.Receive()));
  ComPtr<IEnumVARIANT> enumerator;
  ASSERT_EQ(S_OK, unknown.As(&enumerator));
  VARIANT element;
  // The 7 shows that Next writes the count even when it has nothing to hand out.
  ULONG fetched = 7;
  EXPECT_EQ(S_FALSE, enumerator->Next(1, &element, &fetched));
  EXPECT_EQ(0u, fetched);
}

class EnumeratorTest : public PortsTest {
protected:
  // The property hands out a plain IUnknown, as automation expects, so the enumerator interface
  // has to be queried from it. The checks are EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  ComPtr<IEnumVARIANT> NewEnum() {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, server_->get__NewEnum(unknown.Receive()));
    ComPtr<IEnumVARIANT> enumerator;
    EXPECT_EQ(S_OK, unknown.As(&enumerator));
    return enumerator;
  }
  // The names of the ports `enumerator` yields from where it stands.
  static std::wstring Rest(IEnumVARIANT* enumerator) {
    std::wstring names;
    ScopedVariant element;
    while (enumerator->Next(1, element.Receive(), nullptr) == S_OK) {
      ComPtr<IRASPort> port;
      V_DISPATCH(element.Get())->QueryInterface(IID_IRASPort, reinterpret_cast<void**>(port.Receive()));
      names += Read(port.Get(), &IRASPort::get_Name) + L" ";
    }
    return names;
  }
};

TEST_F(EnumeratorTest, YieldsEveryPortThenFalse) {
  Connect();
  ComPtr<IEnumVARIANT> enumerator = NewEnum();
  EXPECT_EQ(L"VPN1-0 VPN1-1 COM1 ", Rest(enumerator.Get()));
  // The walk above used up the enumerator, so it has to be rewound before the batches are read.
  ASSERT_EQ(S_OK, enumerator->Reset());
  VARIANT batch[4];
  ULONG fetched = 0;
  EXPECT_EQ(S_OK, enumerator->Next(2, batch, &fetched));
  EXPECT_EQ(2u, fetched);
  // Asking for more than is left gives S_FALSE, yet the one remaining port is still delivered and
  // counted.
  EXPECT_EQ(S_FALSE, enumerator->Next(4, batch + 2, &fetched));
  EXPECT_EQ(1u, fetched);
  // Three elements were filled, 2 and then 1, and each holds a reference to release; the fourth
  // was never given a port.
  for (int i = 0; i < 3; ++i) VariantClear(&batch[i]);
}

TEST_F(EnumeratorTest, NextSkipAndResetFollowTheContract) {
  Connect();
  ComPtr<IEnumVARIANT> enumerator = NewEnum();
  VARIANT element;
  EXPECT_EQ(E_POINTER, enumerator->Next(1, nullptr, nullptr));
  // The fetched count may be null only when one element is asked for, since with more the caller
  // could not tell how many were filled.
  EXPECT_EQ(E_POINTER, enumerator->Next(2, &element, nullptr));
  // Skipping two now leaves exactly COM1, which also shows that the two rejected calls did not
  // move the position.
  EXPECT_EQ(S_OK, enumerator->Skip(2));
  EXPECT_EQ(L"COM1 ", Rest(enumerator.Get()));
  enumerator->Reset();
  // Five is more than the three ports: the result is S_FALSE and the position stays at the end,
  // from which Reset still recovers.
  EXPECT_EQ(S_FALSE, enumerator->Skip(5));
  EXPECT_EQ(L"", Rest(enumerator.Get())) << "Skip stops at the end";
  enumerator->Reset();
  EXPECT_EQ(L"VPN1-0 VPN1-1 COM1 ", Rest(enumerator.Get()));
}

TEST_F(EnumeratorTest, CloneStandsWhereItsSourceStoodAndKeepsItAlive) {
  Connect();
  ComPtr<IEnumVARIANT> enumerator = NewEnum();
  enumerator->Skip(1);
  ComPtr<IEnumVARIANT> clone;
  EXPECT_EQ(E_POINTER, enumerator->Clone(nullptr));
  ASSERT_EQ(S_OK, enumerator->Clone(clone.Receive()));
  // Both figures are taken after the clone exists, so a later difference can come only from
  // releasing the source.
  LONG blocks = heap::LiveBlocks();
  LONG locks = ServerModule::LockCount();
  // This is the smart pointer's Reset, which drops the reference, not the enumerator's own Reset,
  // which rewinds it.
  enumerator.Reset();
  EXPECT_EQ(blocks, heap::LiveBlocks()) << "the source lives on with its clone";
  EXPECT_EQ(locks, ServerModule::LockCount());
  EXPECT_EQ(L"VPN1-1 COM1 ", Rest(clone.Get()));
  ComPtr<IEnumVARIANT> second;
  // The clone was just read to its end, so this copy starts there. Rewinding the clone afterwards
  // must not move it: each enumerator keeps its own position.
  ASSERT_EQ(S_OK, clone->Clone(second.Receive()));
  clone->Reset();
  EXPECT_EQ(L"VPN1-0 VPN1-1 COM1 ", Rest(clone.Get()));
  EXPECT_EQ(L"", Rest(second.Get()));
}

TEST_F(EnumeratorTest, IsASnapshotOfLiveRecords) {
  Connect();
  // The enumerator is taken before the refresh and the disconnect. It keeps its own set of ports,
  // so emptying the server's list takes none away, but the port objects are shared, so new values
  // appear in them.
  ComPtr<IEnumVARIANT> enumerator = NewEnum();
  server_->Refresh();
  server_->Disconnect();
  EXPECT_EQ(0, Count());
  ScopedVariant element;
  ASSERT_EQ(S_OK, enumerator->Next(1, element.Receive(), nullptr));
  ComPtr<IRASPort> port;
  V_DISPATCH(element.Get())->QueryInterface(IID_IRASPort, reinterpret_cast<void**>(port.Receive()));
  EXPECT_EQ(L"alice", Read(port.Get(), &IRASPort::get_Username)) << "the refresh shows through";
  EXPECT_EQ(L"VPN1-1 COM1 ", Rest(enumerator.Get()));
  // Releasing the enumerator releases the last references on the ports:
  // the fixture's teardown finds no object left.
}

TEST_F(PortListTest, PortsOutliveTheListAndKeepTheirLastValues) {
  Connect();
  server_->Refresh();
  ComPtr<IRASPort> port = Port(1);
  server_->Disconnect();
  EXPECT_EQ(0, Count());
  EXPECT_EQ(L"VPN1-0", Read(port.Get(), &IRASPort::get_Name));
  EXPECT_EQ(L"alice", Read(port.Get(), &IRASPort::get_Username));
  EXPECT_EQ(1200, ReadNumber(port.Get(), &IRASPort::get_BytesIn));
  // Each live port counts as one lock besides the server's. Disconnect released the two ports that
  // nobody else held, leaving the server and this one.
  EXPECT_EQ(2, ServerModule::LockCount()) << "the server and the held port";
}

TEST_F(PortListTest, MemoryExhaustionEndsTheRebuildWithTheInvariantsIntact) {
  Load(kThreePorts);
  // Each allocation of the rebuild fails in turn; the list is whole each time.
  for (LONG k = 1; k <= 8; ++k) {
    // Dropping the old list first makes each round start from nothing, so the count afterwards
    // comes from this rebuild alone.
    server_->Disconnect();
    // Armed just before Connect and turned off right after it, so the failure falls within the
    // rebuild and not in the checks that follow.
    heap::FailAllocation(k);
    // Running out of memory while listing does not fail the connection; it may only leave the list
    // shorter.
    ASSERT_EQ(S_OK, server_->Connect());
    heap::FailAllocation(0);
    LONG count = Count();
    // Wherever the rebuild stopped, the count, Item and the enumerator must agree: numbers 1 to
    // count give a port, count + 1 gives none, and the enumerator yields exactly count elements.
    EXPECT_LE(0, count);
    EXPECT_GE(3, count);
    for (LONG n = 1; n <= count; ++n) EXPECT_TRUE(Port(n)) << "allocation " << k << ", port " << n;
    EXPECT_FALSE(Port(count + 1)) << "allocation " << k;
    LONG enumerated = 0;
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, server_->get__NewEnum(unknown.Receive()));
    ComPtr<IEnumVARIANT> enumerator;
    unknown.As(&enumerator);
    ScopedVariant element;
    while (enumerator->Next(1, element.Receive(), nullptr) == S_OK) ++enumerated;
    EXPECT_EQ(count, enumerated) << "allocation " << k;
  }
}

TEST_F(PortListTest, NewEnumReportsExhaustedMemoryAndHandsOutNothing) {
  Connect();
  for (LONG k : {1, 2}) {  // the enumerator, then its copy
    heap::FailAllocation(k);
    // A non-null start value shows that the failing call itself sets the result to null, so a
    // caller cannot release a stale pointer.
    IUnknown* unknown = reinterpret_cast<IUnknown*>(0x10);
    EXPECT_EQ(E_OUTOFMEMORY, server_->get__NewEnum(&unknown)) << k;
    EXPECT_EQ(nullptr, unknown);
    heap::FailAllocation(0);
  }
  // An enumerator holds a lock too, so one left over from a failed attempt would raise the count
  // above 4.
  EXPECT_EQ(4, ServerModule::LockCount()) << "the server and its three ports, no enumerator";
}

}  // namespace
}  // namespace orvantis::testing
