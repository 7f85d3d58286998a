// Figures 1 and 2: the cost of a late-bound read of Count and of looking its
// name up, through our dispatch, through the function table (the floor), and
// through OLE Automation's standard dispatcher over the same type information
// wrapped around the same object.
#include <windows.h>
#include <oleauto.h>

#include "Environment.h"
#include "Figures.h"
#include "Timing.h"
#include "platform/Owners.h"
#include "ports/RRASServer.h"

namespace bench {
namespace {

using orvantis::ComPtr;

// Used for the timed Invoke calls without a lookup. Contenders::Check confirms that both
// dispatchers give this id for the name before anything is timed.
constexpr DISPID kCountId = 1;
DISPPARAMS g_noArguments = {nullptr, nullptr, 0, 0};

HRESULT InvokeCount(IDispatch* object, LONG* count) {
  VARIANT result;
  VariantInit(&result);
  // Script hosts read properties with both flags.
  HRESULT hr = object->Invoke(kCountId, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &g_noArguments,
                              &result, nullptr, nullptr);
  // A success with another type becomes an error, so Check cannot accept a dispatcher that answers
  // with something else. On failure *count keeps its old value. The VariantClear below runs on
  // both paths and frees whatever the result holds.
  if (SUCCEEDED(hr) && V_VT(&result) == VT_I4) *count = V_I4(&result);
  else if (SUCCEEDED(hr)) hr = DISP_E_TYPEMISMATCH;
  VariantClear(&result);
  return hr;
}

HRESULT LookUp(IDispatch* object, const wchar_t* name, DISPID* id) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  return object->GetIDsOfNames(IID_NULL, names, 1, 0, id);
}

// Asks the type information directly, with no dispatcher in between. Figure 2 uses this as the
// reference that the three other lookups are divided by.
HRESULT LookUpInTypeInfo(ITypeInfo* info, const wchar_t* name, DISPID* id) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  return info->GetIDsOfNames(names, 1, id);
}

// The contenders, checked once before they are timed.
struct Contenders {
  // Members are destroyed in reverse order, so the standard dispatcher is released before the type
  // information and the server it was built on.
  ComPtr<IRRASServer> server;
  ComPtr<ITypeInfo> typeInfo;
  ComPtr<IDispatch> standard;  // CreateStdDispatch over typeInfo and server

  // Each step needs the result of the one before: the server supplies the type information, and
  // both go into the standard dispatcher. The first failure is reported and ends the build, so
  // MeasureLateBinding adds no rows at all.
  bool Build() {
    server = orvantis::TakeNew(new orvantis::RRASServer);
    if (!server) return Fail("no server object", E_OUTOFMEMORY);
    HRESULT hr = server->GetTypeInfo(0, 0, typeInfo.Receive());
    if (FAILED(hr)) return Fail("GetTypeInfo", hr);
    ComPtr<IUnknown> wrapper;
    hr = CreateStdDispatch(nullptr, server.Get(), typeInfo.Get(), wrapper.Receive());
    if (FAILED(hr)) return Fail("CreateStdDispatch", hr);
    hr = wrapper.As(&standard);
    if (FAILED(hr)) return Fail("standard dispatcher's IDispatch", hr);
    return Check();
  }

  bool Check() {
    LONG count = -1;
    HRESULT hr = server->get_Count(&count);
    if (FAILED(hr)) return Fail("get_Count", hr);
    // Both contenders must pass the same calls, otherwise the timings would compare a working path
    // with a failing one. The two spellings matter because figure 2 times our lookup with "Count"
    // and with "count".
    for (IDispatch* object : {static_cast<IDispatch*>(server.Get()), standard.Get()}) {
      if (FAILED(hr = InvokeCount(object, &count))) return Fail("Invoke of Count", hr);
      for (const wchar_t* name : {L"Count", L"count"}) {
        DISPID id = DISPID_UNKNOWN;
        if (FAILED(hr = LookUp(object, name, &id)) || id != kCountId) return Fail("GetIDsOfNames of Count", hr);
      }
    }
    return true;
  }

  static bool Fail(const char* what, HRESULT hr) {
    Problem("figures 1-2: %s failed (0x%08lX)", what, static_cast<unsigned long>(hr));
    return false;
  }
};

}  // namespace

void MeasureLateBinding(const Options& options, Table& table) {
  Contenders c;
  if (!c.Build()) return;
  IRRASServer* volatile server = c.server.Get();  // volatile: keep the call indirect
  // These are borrowed pointers. They stay valid because c holds the references until the function
  // returns.
  IDispatch* ours = c.server.Get();
  IDispatch* standard = c.standard.Get();
  ITypeInfo* info = c.typeInfo.Get();
  LONG count;
  DISPID id;

  if (options.Wants(1)) {
    // Results come back in the order of the loops: ns[0] is the direct call, ns[1] our Invoke,
    // ns[2] the standard one. With 52 ns for ours and 50 ns for the standard dispatcher, the
    // second row shows a ratio of 1.04.
    auto ns = NanosecondsPerCall(options.Repeats(), options.RunSeconds(), {
        Loop([&](long) { server->get_Count(&count); }),
        Loop([&](long) { InvokeCount(ours, &count); }),
        Loop([&](long) { InvokeCount(standard, &count); }),
    });
    table.Add({1, "Count through the function table (floor)", 0, ns[0], "ns/call"});
    table.Add({1, "Count through our Invoke", 0, ns[1], "ns/call", ns[1] / ns[2], "standard dispatcher",
               Target::Ratio(1.05)});
    table.Add({1, "Count through the standard dispatcher's Invoke", 0, ns[2], "ns/call", ns[2] / ns[0], "floor"});
  }
  if (options.Wants(2)) {
    auto ns = NanosecondsPerCall(options.Repeats(), options.RunSeconds(), {
        Loop([&](long) { LookUpInTypeInfo(info, L"Count", &id); }),
        Loop([&](long) { LookUp(ours, L"Count", &id); }),
        Loop([&](long) { LookUp(ours, L"count", &id); }),
        Loop([&](long) { LookUp(standard, L"Count", &id); }),
    });
    const char* reference = "type information's own lookup";
    table.Add({2, "GetIDsOfNames Count, the type information's own", 0, ns[0], "ns/name"});
    table.Add({2, "GetIDsOfNames Count, ours, exact case (cache hit)", 0, ns[1], "ns/name", ns[1] / ns[0], reference,
               Target::Ratio(0.1)});
    table.Add({2, "GetIDsOfNames count, ours, other case (cache miss)", 0, ns[2], "ns/name", ns[2] / ns[0], reference});
    table.Add({2, "GetIDsOfNames Count, standard dispatcher", 0, ns[3], "ns/name", ns[3] / ns[0], reference});
  }
}

}  // namespace bench
