// The IDispatch half of both dual interfaces, served from the registered type
// library: type information, names to dispatch ids, and calls by id.
#include "ClientTest.h"

namespace client {
namespace {

struct Named {
  const wchar_t* name;
  DISPID id;
};

// Sends the names as one request, in the order given. The list has room for eight names, and ids
// needs one entry for each name passed.
HRESULT IdsOf(IDispatch* object, std::initializer_list<const wchar_t*> names, DISPID* ids) {
  LPOLESTR list[8];
  UINT count = 0;
  for (const wchar_t* name : names) list[count++] = const_cast<LPOLESTR>(name);
  return object->GetIDsOfNames(IID_NULL, list, count, LOCALE_USER_DEFAULT, ids);
}

// With a count of 1, the usual IDispatch contract makes index 0 the only valid one. These objects
// are expected to accept index 5 as well and to hand out the very same pointer.
TEST(Dispatch, OneTypeInformationForAnyIndex) {
  struct Case {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
  };
  for (const Case& c : {Case{"RRASServer", &CLSID_RRASServer, &IID_IRRASServer},
                        Case{"RASPort", &CLSID_RASPort, &IID_IRASPort}}) {
    SCOPED_TRACE(c.name);
    ComPtr<IDispatch> object = Create<IDispatch>(*c.clsid, IID_IDispatch);
    ASSERT_TRUE(object);
    UINT count = 0;
    EXPECT_EQ(S_OK, object->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);

    ComPtr<ITypeInfo> first, fifth;
    EXPECT_EQ(S_OK, object->GetTypeInfo(0, LOCALE_USER_DEFAULT, first.Receive()));
    EXPECT_EQ(S_OK, object->GetTypeInfo(5, LOCALE_USER_DEFAULT, fifth.Receive()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), fifth.Get()) << "index 0 and 5 give the same type information";
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, first->GetTypeAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(*c.iid, attr->guid)) << "the type information describes the object's interface";
    // A TYPEATTR belongs to the type information that gave it and must go back through it while
    // first still holds a reference. The GUID check above is an EXPECT, so a mismatch does not
    // skip this step.
    first->ReleaseTypeAttr(attr);
    EXPECT_EQ(E_POINTER, object->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr));
  }
}

// ctest runs each case in a process of its own, so this call is the first
// to load the type information: under a German locale it still finds the
// language-neutral registration.
TEST(Dispatch, FirstLoadUnderAnotherLocale) {
  ComPtr<IDispatch> server = Create<IDispatch>(CLSID_RRASServer, IID_IDispatch);
  ASSERT_TRUE(server);
  const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
  LPOLESTR name = const_cast<LPOLESTR>(L"Diagnostic");
  // 99 is none of the ids expected in these tests, so a call that reports success without writing
  // an id fails the comparison that follows.
  DISPID id = 99;
  EXPECT_EQ(S_OK, server->GetIDsOfNames(IID_NULL, &name, 1, german, &id));
  EXPECT_EQ(14, id);
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(S_OK, server->GetTypeInfo(0, LOCALE_NEUTRAL, info.Receive())) << "later calls under any locale";
}

TEST(Dispatch, NamesMapToContractIds) {
  ComPtr<IDispatch> server = Create<IDispatch>(CLSID_RRASServer, IID_IDispatch);
  ComPtr<IDispatch> port = Create<IDispatch>(CLSID_RASPort, IID_IDispatch);
  ASSERT_TRUE(server && port);
  // Exact spellings hit the module's own name cache, other letter cases go to
  // the type information; both must give the same ids.
  const Named serverNames[] = {{L"Count", 1},       {L"count", 1},     {L"COUNT", 1},   {L"_NewEnum", DISPID_NEWENUM},
                               {L"Item", DISPID_VALUE}, {L"Server", 4}, {L"Password", 13}, {L"whoamiprocess", 16}};
  for (const Named& n : serverNames) {
    DISPID id = 99;
    EXPECT_EQ(S_OK, IdsOf(server.Get(), {n.name}, &id)) << n.name;
    EXPECT_EQ(n.id, id) << n.name;
  }
  const Named portNames[] = {{L"Name", 1}, {L"Username", 8}, {L"SPEED", 14}};
  for (const Named& n : portNames) {
    DISPID id = 99;
    EXPECT_EQ(S_OK, IdsOf(port.Get(), {n.name}, &id)) << n.name;
    EXPECT_EQ(n.id, id) << n.name;
  }
  // The server does map Item, to DISPID_VALUE, so success here would mean the port had looked the
  // name up in the wrong interface.
  DISPID id = 99;
  EXPECT_EQ(DISP_E_UNKNOWNNAME, IdsOf(port.Get(), {L"Item"}, &id)) << "IRASPort has no Item";
}

// Parameter names in a request are mapped as member names.
TEST(Dispatch, NamedArgumentsMapAsMemberNames) {
  ComPtr<IDispatch> server = Create<IDispatch>(CLSID_RRASServer, IID_IDispatch);
  ASSERT_TRUE(server);
  DISPID ids[2] = {99, 99};
  EXPECT_EQ(S_OK, IdsOf(server.Get(), {L"HangUpUser", L"Username"}, ids));
  EXPECT_EQ(11, ids[0]);
  // ITypeInfo::GetIDsOfNames treats names after the first as parameters and gives their positions,
  // so a request passed on whole would yield 0 here for the first parameter instead of 12.
  EXPECT_EQ(12, ids[1]) << "Username maps to the property, not to HangUpUser's parameter";

  DISPID failed[2] = {99, 99};
  EXPECT_EQ(DISP_E_UNKNOWNNAME, IdsOf(server.Get(), {L"HangUpPort", L"varPort"}, failed));
  // HangUpPort is mapped before varPort fails, and its id stays in the array although the request
  // as a whole is refused.
  EXPECT_EQ(6, failed[0]);

  DISPID stopped[2] = {99, 99};
  EXPECT_EQ(DISP_E_UNKNOWNNAME, IdsOf(server.Get(), {L"NoSuchMember", L"Count"}, stopped));
  // Count alone would map to 1; the untouched 99 shows that the mapping stopped at NoSuchMember.
  EXPECT_EQ(99, stopped[1]) << "names after the unknown one are not mapped";
}

// Calls one member by id. DISPPARAMS holds arguments from last to first, so a caller with several
// must pass args in reverse; the calls here pass one at most.
HRESULT InvokeById(IDispatch* object, DISPID id, WORD flags, VARIANT* args, UINT argCount, VARIANT* result,
                   EXCEPINFO* exception = nullptr) {
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {args, nullptr, argCount, 0};
  // Automation expects the new value of a property put to be a named argument with the id
  // DISPID_PROPERTYPUT. The variable put has to live until Invoke returns, because params only
  // points to it.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  UINT argError = 0;
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, exception, &argError);
}

TEST(Dispatch, InvokeReachesTheMembers) {
  ComPtr<IDispatch> server = Create<IDispatch>(CLSID_RRASServer, IID_IDispatch);
  ASSERT_TRUE(server);

  ScopedVariant name;
  V_VT(name.Get()) = VT_BSTR;
  V_BSTR(name.Get()) = SysAllocString(L"RAS02");
  // Dispatch id 4 is Server; the put is proved by reading the same id back, not by its return
  // value alone.
  EXPECT_EQ(S_OK, InvokeById(server.Get(), 4, DISPATCH_PROPERTYPUT, name.Get(), 1, nullptr));
  ScopedVariant read;
  EXPECT_EQ(S_OK, InvokeById(server.Get(), 4, DISPATCH_PROPERTYGET, nullptr, 0, read.Receive()));
  ASSERT_EQ(VT_BSTR, read.Type());
  EXPECT_EQ(L"RAS02", Text(V_BSTR(read.Get())));

  // The default member is Item: one argument and no name reaches dispatch id 0.
  VARIANT one = LongVariant(1);
  ScopedVariant item;
  // Both flags are passed because script callers cannot tell an indexed property from a method
  // call, and they send the same combination.
  EXPECT_EQ(S_OK, InvokeById(server.Get(), DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &one, 1,
                             item.Receive()));
  // An index without a port is not an error: the call succeeds and leaves an empty variant.
  EXPECT_EQ(VT_EMPTY, item.Type()) << "no ports before Connect";

  EXCEPINFO exception = {};
  ScopedVariant ignored;
  // A failing member is reported on two levels: Invoke itself returns DISP_E_EXCEPTION, and the
  // member's own HRESULT, here E_INVALIDARG, travels in scode.
  EXPECT_EQ(DISP_E_EXCEPTION, InvokeById(server.Get(), 5, DISPATCH_METHOD, nullptr, 0, ignored.Receive(), &exception))
      << "Refresh without a session";
  EXPECT_EQ(E_INVALIDARG, exception.scode);
  // The caller owns the strings in an EXCEPINFO. The structure starts zeroed and SysFreeString
  // accepts null, so texts that were not filled in need no test.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);

  ScopedVariant password;
  // The name Password does map to 13, so the id exists; what is missing is a getter. The Count
  // case below is the reverse, a getter without a setter.
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, InvokeById(server.Get(), 13, DISPATCH_PROPERTYGET, nullptr, 0, password.Receive()))
      << "Password cannot be read";
  VARIANT five = LongVariant(5);
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, InvokeById(server.Get(), 1, DISPATCH_PROPERTYPUT, &five, 1, nullptr))
      << "Count cannot be set";
}

}  // namespace
}  // namespace client
