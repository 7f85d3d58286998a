// An early-bound client in a prefix where Orvantis.dll's classes are registered
// but its type library is not: the function tables of the generated header
// work, while every IDispatch call fails with the type library's load error.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "Orvantis_h.h"
#include "platform/Owners.h"
#include "tests/ScopedVariant.h"

namespace {

using orvantis::ComPtr;
using orvantis::ScopedBstr;
using orvantis::ScopedVariant;

std::wstring Text(const ScopedBstr& text) {
  // A null BSTR is a valid empty string. Taking the length from SysStringLen keeps any embedded
  // null characters.
  return text.Get() ? std::wstring(text.Get(), SysStringLen(text.Get())) : std::wstring();
}

// A failed creation is recorded here without ending the test, because gtest's ASSERT macros cannot
// be used in a function that returns a value. The pointer then comes back empty, so each caller
// asserts on it before use.
ComPtr<IRRASServer> NewServer() {
  ComPtr<IRRASServer> server;
  HRESULT hr = CoCreateInstance(CLSID_RRASServer, nullptr, CLSCTX_INPROC_SERVER, IID_IRRASServer,
                                reinterpret_cast<void**>(server.Receive()));
  EXPECT_EQ(S_OK, hr) << "CoCreateInstance of RRASServer";
  return server;
}

// Checks the premise of the other tests: with the library registered, the load errors they expect
// would not occur.
TEST(WithoutTypeLibrary, ThePrefixHasNoRegistrationOfIt) {
  ComPtr<ITypeLib> library;
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_ORVANTISLib, 1, 0, 0, library.Receive()));
}

TEST(WithoutTypeLibrary, FunctionTableCallsWork) {
  ComPtr<IRRASServer> server = NewServer();
  ASSERT_TRUE(server);

  ScopedBstr name(SysAllocString(L"branch"));
  EXPECT_EQ(S_OK, server->put_Server(name.Get()));
  ScopedBstr stored;
  EXPECT_EQ(S_OK, server->get_Server(stored.Receive()));
  EXPECT_EQ(L"branch", Text(stored));

  EXPECT_EQ(S_OK, server->Connect());
  // Starting at -1 means that a getter which returns S_OK without writing its result cannot match
  // the expected values.
  LONG connected = -1, count = -1;
  EXPECT_EQ(S_OK, server->get_IsConnected(&connected));
  EXPECT_EQ(1, connected);
  ScopedBstr diagnostic;
  EXPECT_EQ(S_OK, server->get_Diagnostic(diagnostic.Receive()));
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the text open.
  EXPECT_EQ(0u, Text(diagnostic).rfind(L"Connected OK: ", 0)) << "Diagnostic: " << Text(diagnostic).c_str();
  EXPECT_EQ(S_OK, server->get_Count(&count));
  EXPECT_EQ(2, count);

  // An integer VARIANT owns nothing, so this one needs no VariantClear, unlike the returned item,
  // which holds an interface reference.
  VARIANT second;
  VariantInit(&second);
  V_VT(&second) = VT_I4;
  V_I4(&second) = 2;
  ScopedVariant item;
  EXPECT_EQ(S_OK, server->get_Item(second, item.Receive()));
  // Fatal on a mismatch, because the next statement calls through the dispatch pointer stored in
  // the variant.
  ASSERT_EQ(VT_DISPATCH, V_VT(item.Get()));
  ComPtr<IRASPort> port;
  ASSERT_EQ(S_OK, V_DISPATCH(item.Get())->QueryInterface(IID_IRASPort, reinterpret_cast<void**>(port.Receive())));
  // The port was fetched before this Refresh and is read after it, so the checks below also show
  // that a port already held still answers with its name and user.
  EXPECT_EQ(S_OK, server->Refresh());
  ScopedBstr portName, user;
  EXPECT_EQ(S_OK, port->get_Name(portName.Receive()));
  EXPECT_EQ(L"B2", Text(portName));
  EXPECT_EQ(S_OK, port->get_Username(user.Receive()));
  EXPECT_EQ(L"lee", Text(user));

  EXPECT_EQ(S_OK, server->Disconnect());
  EXPECT_EQ(S_OK, server->get_IsConnected(&connected));
  EXPECT_EQ(0, connected);
}

TEST(WithoutTypeLibrary, DispatchCallsFailWithTheLoadError) {
  ComPtr<IRRASServer> server = NewServer();
  ASSERT_TRUE(server);
  IDispatch* dispatch = server.Get();

  UINT count = 0;
  // The count is still 1 although the type information cannot be loaded; the error appears only
  // when GetTypeInfo asks for it.
  EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);

  // The non-null start value, never dereferenced, lets the null check below prove that the failing
  // call cleared the out-pointer.
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
  EXPECT_EQ(nullptr, info);

  // Each name gets the load error, not DISP_E_UNKNOWNNAME, so a caller can tell a missing library
  // from a misspelt member.
  for (const wchar_t* name : {L"Connect", L"count", L"Item"}) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 12345;
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))
        << "GetIDsOfNames of " << std::string(name, name + wcslen(name));
  }

  // Calls by dispatch id: Connect (8) with no arguments, Item (0) with one.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  ScopedVariant result;
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED,
            dispatch->Invoke(8, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, result.Receive(), nullptr, nullptr));
  VARIANT first;
  VariantInit(&first);
  V_VT(&first) = VT_I4;
  V_I4(&first) = 1;
  DISPPARAMS one = {&first, nullptr, 1, 0};
  // DISPID_VALUE is 0, the id of Item. The argument is a valid index, which leaves the missing
  // library as the cause of the failure.
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED,
            dispatch->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &one,
                             result.Receive(), nullptr, nullptr));

  // The function table still answers on the same object.
  LONG connected = -1;
  // Zero also shows that the failed Invoke of Connect above did not connect the server.
  EXPECT_EQ(S_OK, server->get_IsConnected(&connected));
  EXPECT_EQ(0, connected);
}

}  // namespace
