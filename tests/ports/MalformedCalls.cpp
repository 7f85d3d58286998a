// Malformed late-bound calls: wrong argument counts, named arguments, kinds of
// access a member does not offer, unknown dispatch ids, null DISPPARAMS
// members, and texts of 1 MB or with an embedded null for every text argument.
// Each malformed call runs on an object of its own, beside a twin that gets
// either the well-formed call or none: the malformed one must fail with a
// clear code and leave its object as the twin without a call, or succeed and
// leave it as the twin with the well-formed call. Either way the object must
// answer every late-bound read afterwards.
#include <cstdio>
#include <deque>
#include <functional>

#include "ReliabilityTest.h"

namespace orvantis::testing {
namespace {

using Strings = std::vector<std::string>;

// The codes with which the type information refuses a call it cannot serve.
bool IsClearRefusal(HRESULT hr) {
  switch (hr) {
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTOPTIONAL:
    case DISP_E_PARAMNOTFOUND:
    case DISP_E_NONAMEDARGS:
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_NOTACOLLECTION:
    case DISP_E_TYPEMISMATCH:
    case DISP_E_BADVARTYPE:
    case E_INVALIDARG: return true;
    default: return false;
  }
}

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += c < 128 ? static_cast<char>(c) : '?';
  return narrow;
}

// A raw late-bound call: the arguments as DISPPARAMS holds them (last first,
// named ones at the front), the named ids as given.
struct RawCall {
  DISPID id;
  WORD flags;
  std::vector<VARIANT> rgvarg;
  std::vector<DISPID> named;
};

// Arrays that hold nothing go as null pointers. Without `exception` no
// argument-error index is asked for either.
HRESULT Send(IDispatch* object, RawCall call, VARIANT* result, EXCEPINFO* exception) {
  DISPPARAMS params = {call.rgvarg.empty() ? nullptr : call.rgvarg.data(),
                       call.named.empty() ? nullptr : call.named.data(),
                       static_cast<UINT>(call.rgvarg.size()), static_cast<UINT>(call.named.size())};
  UINT argError = 0;
  return object->Invoke(call.id, IID_NULL, LOCALE_USER_DEFAULT, call.flags, &params, result, exception,
                        exception ? &argError : nullptr);
}

// A member as a well-formed call makes it: its id, kind and arguments in the
// member's order. `onPort`: a member of the port object.
struct Member {
  const char* name;
  DISPID id;
  WORD flags;
  std::vector<VARIANT> args;
  bool onPort = false;

  RawCall WellFormed() const {
    RawCall call{id, flags, {args.rbegin(), args.rend()}, {}};
    if (IsPut(flags)) call.named = {DISPID_PROPERTYPUT};
    return call;
  }
};

class MalformedCalls : public PortsTest {
protected:
  // A borrowed BSTR that lives as long as the test.
  BSTR Keep(BSTR text) {
    texts_.emplace_back(text);
    return text;
  }
  VARIANT KeptText(const wchar_t* text) { return Text(Keep(SysAllocString(text))); }

  std::vector<Member> Members() {
    std::vector<Member> members = {
        {"Count", dispid::Count, DISPATCH_PROPERTYGET, {}},
        {"_NewEnum", dispid::NewEnum, DISPATCH_PROPERTYGET, {}},
        {"Item", dispid::Item, DISPATCH_PROPERTYGET, {LongVariant(1)}},
        {"Server get", dispid::Server, DISPATCH_PROPERTYGET, {}},
        {"Server put", dispid::Server, DISPATCH_PROPERTYPUT, {KeptText(L"RAS01")}},
        {"Refresh", dispid::Refresh, DISPATCH_METHOD, {}},
        {"HangUpPort", dispid::HangUpPort, DISPATCH_METHOD, {LongVariant(1)}},
        {"ResetPort", dispid::ResetPort, DISPATCH_METHOD, {LongVariant(2)}},
        {"Connect", dispid::Connect, DISPATCH_METHOD, {}},
        {"Disconnect", dispid::Disconnect, DISPATCH_METHOD, {}},
        {"IsConnected", dispid::IsConnected, DISPATCH_PROPERTYGET, {}},
        {"HangUpUser", dispid::HangUpUser, DISPATCH_METHOD, {KeptText(L"alice")}},
        {"Username get", dispid::Username, DISPATCH_PROPERTYGET, {}},
        {"Username put", dispid::Username, DISPATCH_PROPERTYPUT, {KeptText(L"bob")}},
        {"Password put", dispid::Password, DISPATCH_PROPERTYPUT, {KeptText(L"pw2")}},
        {"Diagnostic", dispid::Diagnostic, DISPATCH_PROPERTYGET, {}},
        {"Whoami", dispid::Whoami, DISPATCH_PROPERTYGET, {}},
        {"WhoamiProcess", dispid::WhoamiProcess, DISPATCH_PROPERTYGET, {}},
    };
    for (DISPID id = 1; id <= 14; ++id)
      members.push_back({"port property", id, DISPATCH_PROPERTYGET, {}, true});
    return members;
  }

  // A new server object, connected to the three ports and refreshed, and the
  // port object of its first port.
  void SetUpObject() {
    server_ = TakeNew(new RRASServer);
    Load(kThreePorts);
    SetLastError(0);  // Connect shows it
    server_->Connect();
    server_->Refresh();
    port_ = Port(1);
    SimClearLog();
    security_.calls.clear();
  }

  IDispatch* Target(bool onPort) { return onPort ? static_cast<IDispatch*>(port_.Get()) : server_.Get(); }

  // A result as text: ports by name, enumerators by the number they yield.
  static std::string Describe(VARIANT& value) {
    switch (V_VT(&value)) {
      case VT_EMPTY: return "empty";
      case VT_I4: return "I4 " + std::to_string(V_I4(&value));
      case VT_BSTR: return "BSTR " + Narrow(Wide(V_BSTR(&value)));
      case VT_DISPATCH: {
        ComPtr<IRASPort> port;
        if (!V_DISPATCH(&value) || V_DISPATCH(&value)->QueryInterface(
                                       IID_IRASPort, reinterpret_cast<void**>(port.Receive())) != S_OK)
          return "a dispatch that is no port";
        return "port " + Narrow(Read(port.Get(), &IRASPort::get_Name));
      }
      case VT_UNKNOWN: {
        ComPtr<IEnumVARIANT> enumerator;
        V_UNKNOWN(&value)->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(enumerator.Receive()));
        int yielded = 0;
        for (ScopedVariant element; enumerator && enumerator->Next(1, element.Receive(), nullptr) == S_OK;)
          ++yielded;
        return "enumerator of " + std::to_string(yielded);
      }
      default: return "type " + std::to_string(V_VT(&value));
    }
  }

  // Everything a client can observe of the object after a call, read late
  // bound; the password shows in the next logon. Ends the object's life.
  std::string Observe() {
    std::string seen;
    auto read = [&](IDispatch* object, DISPID id) {
      ScopedVariant value;
      HRESULT hr = InvokeId(object, id, DISPATCH_PROPERTYGET, {}, value.Receive());
      seen += (hr == S_OK ? Describe(*value.Get()) : "failed " + Hex(hr)) + "\n";
    };
    for (DISPID id :
         {dispid::Count, dispid::IsConnected, dispid::Diagnostic, dispid::Server, dispid::Username})
      read(server_.Get(), id);
    for (DISPID id = 1; id <= 14; ++id) read(port_.Get(), id);
    ScopedVariant first;
    VARIANT one = LongVariant(1);
    InvokeId(server_.Get(), dispid::Item, DISPATCH_PROPERTYGET, {one}, first.Receive());
    seen += "Item(1): " + Describe(*first.Get()) + "\n";
    for (const std::string& call : TakeSimCalls()) seen += call + "\n";
    VARIANT admin = KeptText(L"admin");
    InvokeId(server_.Get(), dispid::Username, DISPATCH_PROPERTYPUT, {admin});
    InvokeId(server_.Get(), dispid::Disconnect, DISPATCH_METHOD, {});
    for (const std::string& call : security_.calls) seen += call + "\n";
    port_.Reset();
    server_.Reset();
    return seen;
  }

  struct Outcome {
    HRESULT hr;
    std::string result;  // the result variant, or the member's code in the exception information
    std::string seen;
  };

  // Runs `call` (none when null) on a new object. `withoutOuts`: no result,
  // exception information or argument-error index is asked for.
  Outcome Run(const RawCall* call, bool onPort, bool withoutOuts = false) {
    SetUpObject();
    Outcome outcome{S_OK, "", ""};
    if (call) {
      ScopedVariant result;
      EXCEPINFO exception = {};
      outcome.hr = withoutOuts ? Send(Target(onPort), *call, nullptr, nullptr)
                               : Send(Target(onPort), *call, result.Receive(), &exception);
      outcome.result =
          outcome.hr == DISP_E_EXCEPTION ? "exception " + Hex(exception.scode) : Describe(*result.Get());
      FreeException(exception);
    }
    outcome.seen = Observe();
    return outcome;
  }

  // Runs a malformed call and its twin. `wellFormed`: what it may stand for
  // when it succeeds; null when it must fail. Returns whether it was refused.
  bool Check(const std::string& label, const RawCall& malformed, const RawCall* wellFormed, bool onPort) {
    SCOPED_TRACE(label);
    Outcome outcome = Run(&malformed, onPort);
    if (FAILED(outcome.hr) && outcome.hr != DISP_E_EXCEPTION) {
      EXPECT_TRUE(IsClearRefusal(outcome.hr)) << "refused with " << Hex(outcome.hr);
      EXPECT_EQ(Run(nullptr, onPort).seen, outcome.seen) << "a refused call changed the object";
      return true;
    }
    EXPECT_TRUE(wellFormed) << "a call the interface does not offer was served: " << Hex(outcome.hr);
    if (!wellFormed) return false;
    Outcome expected = Run(wellFormed, onPort);
    EXPECT_EQ(Hex(expected.hr), Hex(outcome.hr));
    EXPECT_EQ(expected.result, outcome.result);
    EXPECT_EQ(expected.seen, outcome.seen) << "served, but not as the well-formed call";
    return false;
  }

  ComPtr<IRASPort> port_;
  std::deque<ScopedBstr> texts_;
};

TEST_F(MalformedCalls, EveryMemberWithWrongCountsNamesKindsAndIds) {
  int tried = 0, refused = 0;
  auto check = [&](const std::string& label, const RawCall& call, const RawCall* wellFormed, bool onPort) {
    ++tried;
    refused += Check(label, call, wellFormed, onPort);
  };
  const VARIANT extra = LongVariant(7);
  for (const Member& member : Members()) {
    const std::string name = member.name + std::string(member.onPort ? " " + std::to_string(member.id) : "");
    const RawCall wellFormed = member.WellFormed();
    const UINT inputs = static_cast<UINT>(member.args.size());

    // Too few and too many arguments: the member's own first, then extras; a
    // put's value stays first in DISPPARAMS, where its name points.
    for (UINT count : {0u, 1u, 2u, 3u, 8u}) {
      if (count == inputs) continue;
      std::vector<VARIANT> args(member.args.begin(), member.args.begin() + std::min(count, inputs));
      args.resize(count, extra);
      RawCall call{member.id, member.flags, {args.rbegin(), args.rend()}, wellFormed.named};
      if (IsPut(member.flags)) call.rgvarg.assign(args.begin(), args.end());
      check(name + " with " + std::to_string(count) + " arguments", call, &wellFormed, member.onPort);
    }

    // Named arguments: parameter positions, unknown names, the put's name
    // where it does not belong, none where it does, and a name twice.
    std::vector<VARIANT> rgvarg = wellFormed.rgvarg;
    if (rgvarg.empty()) rgvarg.push_back(extra);
    for (DISPID named : std::vector<DISPID>{0, 1, 99, DISPID_UNKNOWN, DISPID_PROPERTYPUT}) {
      if (IsPut(member.flags) && named == DISPID_PROPERTYPUT) continue;
      check(name + " naming its argument " + std::to_string(named),
            {member.id, member.flags, rgvarg, {named}}, &wellFormed, member.onPort);
    }
    if (IsPut(member.flags))
      check(name + " without the put's name", {member.id, member.flags, rgvarg, {}}, &wellFormed,
            member.onPort);
    std::vector<VARIANT> twice = {rgvarg[0], rgvarg[0]};
    for (DISPID named : std::vector<DISPID>{0, DISPID_PROPERTYPUT})
      check(name + " naming " + std::to_string(named) + " twice",
            {member.id, member.flags, twice, {named, named}}, &wellFormed, member.onPort);

    // Kinds of access the member does not offer: a put or put-by-reference of
    // what has no put, a get of what has only a put, and no kind at all.
    const bool hasPut = !member.onPort && (member.id == dispid::Server || member.id == dispid::Username ||
                                           member.id == dispid::Password);
    std::vector<WORD> foreign = {DISPATCH_PROPERTYPUTREF, 0, 0x10};
    if (!hasPut) foreign.push_back(DISPATCH_PROPERTYPUT);
    if (!member.onPort && member.id == dispid::Password)
      foreign.insert(foreign.end(),
                     {DISPATCH_PROPERTYGET, DISPATCH_METHOD, DISPATCH_METHOD | DISPATCH_PROPERTYGET});
    for (WORD flags : foreign) {
      RawCall call{member.id, flags, wellFormed.rgvarg, {}};
      if (IsPut(flags)) call.rgvarg.insert(call.rgvarg.begin(), extra), call.named = {DISPID_PROPERTYPUT};
      check(name + " with flags " + std::to_string(flags), call, nullptr, member.onPort);
    }
  }

  // Dispatch ids that the interface gives to no member, in every kind.
  const std::vector<DISPID> serverUnknown = {2, 3, 17, 100, -1, -3, -5, 0x7fffffff, DISPID(0x80000000)};
  const std::vector<DISPID> portUnknown = {0, 15, 16, 100, -1, -3, -4, 0x7fffffff, DISPID(0x80000000)};
  for (bool onPort : {false, true}) {
    for (DISPID id : onPort ? portUnknown : serverUnknown) {
      for (WORD flags : {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                         DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF}) {
        RawCall call{id, flags, {}, {}};
        if (IsPut(flags)) call.rgvarg = {extra}, call.named = {DISPID_PROPERTYPUT};
        check(std::string(onPort ? "port" : "server") + " id " + std::to_string(id) + " flags " +
                  std::to_string(flags),
              call, nullptr, onPort);
      }
    }
  }
  std::printf(
      "[malformed calls] %d malformed late-bound calls: %d refused with a clear code, %d served as "
      "the well-formed call\n",
      tried, refused, tried - refused);
}

// The DISPPARAMS members a client may leave null (the arrays when their counts
// are 0) and the three optional out-pointers: every member serves as before.
TEST_F(MalformedCalls, NullMembersWhereTheContractAllowsThem) {
  int tried = 0;
  for (const Member& member : Members()) {
    SCOPED_TRACE(member.name + std::string(member.onPort ? " " + std::to_string(member.id) : ""));
    RawCall call = member.WellFormed();
    Outcome full = Run(&call, member.onPort);
    Outcome bare = Run(&call, member.onPort, true);
    EXPECT_EQ(Hex(full.hr), Hex(bare.hr));
    EXPECT_EQ(full.seen, bare.seen);
    ++tried;
  }
  // A member's failure and a refused argument, with nowhere to report them.
  server_ = TakeNew(new RRASServer);
  EXPECT_EQ(DISP_E_EXCEPTION,
            Send(server_.Get(), {dispid::Refresh, DISPATCH_METHOD, {}, {}}, nullptr, nullptr))
      << "Refresh without a session";
  VARIANT object;
  V_VT(&object) = VT_UNKNOWN;
  V_UNKNOWN(&object) = server_.Get();
  EXPECT_EQ(DISP_E_TYPEMISMATCH,
            Send(server_.Get(), {dispid::HangUpUser, DISPATCH_METHOD, {object}, {}}, nullptr, nullptr));
  std::printf(
      "[malformed calls] %d members called without result, exception information or argument-error "
      "index, and with null argument arrays where their counts are 0\n",
      tried + 2);
}

// Regression: DISPPARAMS whose counts promise arguments or names behind a null
// array, and no DISPPARAMS at all, are refused instead of being read.
TEST_F(MalformedCalls, CountsBehindNullArraysAreRefused) {
  Connect();
  VARIANT one = LongVariant(1);
  DISPID put = DISPID_PROPERTYPUT;
  struct Case {
    const char* label;
    DISPID id;
    WORD flags;
    DISPPARAMS params;
  };
  const Case cases[] = {
      {"HangUpPort, 1 argument, no array", dispid::HangUpPort, DISPATCH_METHOD, {nullptr, nullptr, 1, 0}},
      {"Item, 2 arguments, no array", dispid::Item, DISPATCH_PROPERTYGET, {nullptr, nullptr, 2, 0}},
      {"Server put, no value array", dispid::Server, DISPATCH_PROPERTYPUT, {nullptr, &put, 1, 1}},
      {"HangUpPort, 1 name, no name array", dispid::HangUpPort, DISPATCH_METHOD, {&one, nullptr, 1, 1}},
      {"Count, 1 name, no arrays", dispid::Count, DISPATCH_PROPERTYGET, {nullptr, nullptr, 1, 1}},
  };
  std::wstring diagnostic = Diagnostic();
  for (Case c : cases) {
    ScopedVariant result;
    EXPECT_EQ(E_INVALIDARG,
              server_->Invoke(c.id, IID_NULL, 0, c.flags, &c.params, result.Receive(), nullptr, nullptr))
        << c.label;
  }
  ScopedVariant result;
  EXPECT_EQ(E_INVALIDARG, server_->Invoke(dispid::Refresh, IID_NULL, 0, DISPATCH_METHOD, nullptr,
                                          result.Receive(), nullptr, nullptr));
  EXPECT_TRUE(TakeSimCalls().empty()) << "no member was reached";
  EXPECT_EQ(diagnostic, Diagnostic());
  EXPECT_EQ("", ListDisagreement(server_.Get()));
}

// Texts of 1 MB and texts with an embedded null for every text argument, late
// bound: a setter keeps the whole long text and a text up to its null; a name
// is compared up to its null, and a long one names nothing.
class LongAndEmbeddedTexts : public MalformedCalls {
protected:
  static constexpr size_t kMegabyte = 1 << 20;

  // `start` followed by filler up to 1 MB of characters.
  BSTR Megabyte(const wchar_t* start) {
    std::wstring text(start);
    text.resize(kMegabyte, L'x');
    return Keep(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
  }
  // `start`, a null character and a tail.
  BSTR Embedded(const wchar_t* start) {
    std::wstring text = std::wstring(start) + L'\0' + L"tail";
    return Keep(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
  }
  void Put(DISPID id, BSTR text) {
    EXPECT_EQ(S_OK, InvokeId(server_.Get(), id, DISPATCH_PROPERTYPUT, {Text(text)})) << "put " << id;
  }
  std::wstring Get(DISPID id) {
    ScopedVariant value;
    EXPECT_EQ(S_OK, InvokeId(server_.Get(), id, DISPATCH_PROPERTYGET, {}, value.Receive())) << "get " << id;
    return value.Type() == VT_BSTR ? Wide(V_BSTR(value.Get())) : L"(not a text)";
  }
  // The password of the next logon, as the scripted logon recorded it.
  std::string NextLogonPassword() {
    security_.calls.clear();
    Put(dispid::Username, KeptText(L"admin").bstrVal);
    InvokeId(server_.Get(), dispid::Disconnect, DISPATCH_METHOD, {});
    const std::string prefix = "LogonUserW('admin','',";
    for (const std::string& call : security_.calls)
      if (call.compare(0, prefix.size(), prefix) == 0)
        return call.substr(prefix.size(), call.size() - prefix.size() - 5);
    return "(no logon)";
  }
};

TEST_F(LongAndEmbeddedTexts, Setters) {
  Load("server local\nport COM1\nserver RAS01\nport VPN7\n");
  server_->Connect();
  int texts = 0;
  for (DISPID id : {dispid::Server, dispid::Username}) {
    BSTR whole = Megabyte(L"RAS01");
    Put(id, whole);
    EXPECT_EQ(Wide(whole), Get(id)) << "the whole 1 MB text, property " << id;
    Put(id, Embedded(L"RAS01"));
    EXPECT_EQ(L"RAS01", Get(id)) << "up to the null, property " << id;
    texts += 2;
  }
  Put(dispid::Username, nullptr);
  // The server name reaches the platform as stored.
  Put(dispid::Server, Megabyte(L"RAS01"));
  InvokeId(server_.Get(), dispid::Connect, DISPATCH_METHOD, {});
  EXPECT_EQ(L"Not connected: 1722", Diagnostic());
  Put(dispid::Server, Embedded(L"RAS01"));
  InvokeId(server_.Get(), dispid::Connect, DISPATCH_METHOD, {});
  EXPECT_EQ(L"VPN7", PortName(1)) << "connected to RAS01";

  Put(dispid::Password, Megabyte(L"pw"));
  EXPECT_EQ("'pw" + std::string(kMegabyte - 2, 'x') + "'", NextLogonPassword());
  Put(dispid::Password, Embedded(L"pw"));
  EXPECT_EQ("'pw'", NextLogonPassword());
  texts += 2;
  std::printf("[long and embedded texts] %d texts given to the 3 setters (1 MB, embedded null)\n", texts);
}

TEST_F(LongAndEmbeddedTexts, NamesAndSelectors) {
  Connect();
  server_->Refresh();
  SimClearLog();
  ScopedVariant result;

  // HangUpUser: the long name matches no user; up to its null it is alice.
  ASSERT_EQ(S_OK, InvokeId(server_.Get(), dispid::HangUpUser, DISPATCH_METHOD, {Text(Megabyte(L"alice"))},
                           result.Receive()));
  EXPECT_EQ(0, V_I4(result.Get()));
  EXPECT_TRUE(TakeSimCalls().empty());
  ASSERT_EQ(S_OK, InvokeId(server_.Get(), dispid::HangUpUser, DISPATCH_METHOD, {Text(Embedded(L"ALICE"))},
                           result.Receive()));
  EXPECT_EQ(1, V_I4(result.Get()));
  EXPECT_EQ(Strings{"MprAdminPortDisconnect port=VPN1-0 -> 0"}, TakeSimCalls());

  // The three selector members: a long name names no port, a name up to its
  // null names COM1.
  ASSERT_EQ(S_OK, InvokeId(server_.Get(), dispid::Item, DISPATCH_PROPERTYGET, {Text(Megabyte(L"COM1"))},
                           result.Receive()));
  EXPECT_EQ(VT_EMPTY, result.Type());
  ASSERT_EQ(S_OK, InvokeId(server_.Get(), dispid::Item, DISPATCH_PROPERTYGET, {Text(Embedded(L"com1"))},
                           result.Receive()));
  EXPECT_EQ("port COM1", Describe(*result.Get()));
  EXPECT_EQ(S_OK, InvokeId(server_.Get(), dispid::HangUpPort, DISPATCH_METHOD, {Text(Megabyte(L"COM1"))}));
  EXPECT_EQ(L"Type=8,Value=0", Diagnostic());
  EXPECT_EQ(S_OK, InvokeId(server_.Get(), dispid::ResetPort, DISPATCH_METHOD, {Text(Megabyte(L"COM1"))}));
  EXPECT_TRUE(TakeSimCalls().empty());
  EXPECT_EQ(S_OK, InvokeId(server_.Get(), dispid::HangUpPort, DISPATCH_METHOD, {Text(Embedded(L"COM1"))}));
  EXPECT_EQ(L"Type=8,Value=3", Diagnostic());
  EXPECT_EQ(S_OK, InvokeId(server_.Get(), dispid::ResetPort, DISPATCH_METHOD, {Text(Embedded(L"COM1"))}));
  EXPECT_EQ((Strings{"MprAdminPortDisconnect port=COM1 -> 0", "MprAdminPortReset port=COM1 -> 0"}),
            TakeSimCalls());

  // Member names: long ones are unknown; a name ends at its null; an empty
  // or missing name is refused.
  std::wstring countThenTail = std::wstring(L"Count") + L'\0' + L"tail";
  LPOLESTR names[] = {Megabyte(L""), Megabyte(L"Count"), &countThenTail[0], const_cast<LPOLESTR>(L""),
                      nullptr};
  const HRESULT expected[] = {DISP_E_UNKNOWNNAME, DISP_E_UNKNOWNNAME, S_OK, DISP_E_UNKNOWNNAME, E_INVALIDARG};
  for (size_t i = 0; i < ARRAYSIZE(names); ++i) {
    DISPID id = 99;
    EXPECT_EQ(Hex(expected[i]), Hex(server_->GetIDsOfNames(IID_NULL, &names[i], 1, 0, &id))) << "name " << i;
    if (expected[i] == S_OK) EXPECT_EQ(dispid::Count, id);
  }
  DISPID id = 99;
  EXPECT_EQ(E_INVALIDARG, server_->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id)) << "no name array";
  EXPECT_EQ(E_INVALIDARG, server_->GetIDsOfNames(IID_NULL, names + 2, 1, 0, nullptr)) << "no id array";
  EXPECT_EQ(S_OK, server_->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr)) << "no names asked for";
  EXPECT_EQ("", ListDisagreement(server_.Get()));
  std::printf(
      "[long and embedded texts] 2 texts each to HangUpUser, Item, HangUpPort and ResetPort; "
      "%zu member names and 3 malformed name requests\n",
      ARRAYSIZE(names));
}

}  // namespace
}  // namespace orvantis::testing
