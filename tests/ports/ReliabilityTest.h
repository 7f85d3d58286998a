// Shared pieces of the reliability sweeps: the port tests' fixture (after each
// test every object, lock, heap block and simulator buffer is given back),
// late-bound calls by dispatch id, and the port list's invariants.
#pragma once

#include <string>
#include <vector>

#include "TestVariants.h"
#include "ports/PortsTest.h"

namespace orvantis::testing {

// Dispatch ids of IRRASServer.
namespace dispid {
constexpr DISPID Item = DISPID_VALUE, Count = 1, NewEnum = DISPID_NEWENUM, Server = 4, Refresh = 5,
                 HangUpPort = 6, ResetPort = 7, Connect = 8, Disconnect = 9, IsConnected = 10,
                 HangUpUser = 11, Username = 12, Password = 13, Diagnostic = 14, Whoami = 15,
                 WhoamiProcess = 16;
}  // namespace dispid

// The DISPATCH_* flags a call carries; a put names its value DISPID_PROPERTYPUT.
inline bool IsPut(WORD flags) { return flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF); }

// IDispatch::Invoke with positional arguments given in the member's order
// (DISPPARAMS holds them last to first). The arguments are not cleared.
inline HRESULT InvokeId(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> args,
                        VARIANT* result = nullptr, EXCEPINFO* exception = nullptr) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                       static_cast<UINT>(reversed.size()), 0};
  if (IsPut(flags)) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  UINT argError = 0;
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, exception, &argError);
}

// A VT_BSTR argument that borrows `text`.
inline VARIANT Text(BSTR text) {
  VARIANT v;
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = text;
  return v;
}

inline void FreeException(EXCEPINFO& exception) {
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  exception = {};
}

// The port list's invariants, as a client sees them: Item(1) to Item(Count)
// give ports, Item(0) and Item(Count + 1) give nothing, and the enumerator
// yields the same Count objects in the same order. Empty when they hold, else
// what differed.
inline std::string ListDisagreement(IRRASServer* server) {
  LONG count = -1;
  if (server->get_Count(&count) != S_OK || count < 0) return "Count failed";
  std::vector<IDispatch*> items;
  for (LONG n = 0; n <= count + 1; ++n) {
    ScopedVariant item;
    if (server->get_Item(Selector::Number(n).Get(), item.Receive()) != S_OK) return "Item failed";
    bool inside = n >= 1 && n <= count;
    if (item.Type() != (inside ? VT_DISPATCH : VT_EMPTY) || (inside && !V_DISPATCH(item.Get())))
      return "Item(" + std::to_string(n) + ") of " + std::to_string(count) + " has type " +
             std::to_string(item.Type());
    if (inside) items.push_back(V_DISPATCH(item.Get()));  // the list keeps it alive
  }
  ComPtr<IUnknown> unknown;
  if (server->get__NewEnum(unknown.Receive()) != S_OK) return "_NewEnum failed";
  ComPtr<IEnumVARIANT> enumerator;
  if (unknown.As(&enumerator) != S_OK) return "no IEnumVARIANT";
  size_t yielded = 0;
  for (ScopedVariant element; enumerator->Next(1, element.Receive(), nullptr) == S_OK; ++yielded) {
    if (yielded >= items.size() || element.Type() != VT_DISPATCH ||
        V_DISPATCH(element.Get()) != items[yielded])
      return "enumerator element " + std::to_string(yielded) + " is not Item(" + std::to_string(yielded + 1) +
             ")";
  }
  if (yielded != items.size())
    return "enumerator yielded " + std::to_string(yielded) + " of " + std::to_string(count);
  return {};
}

}  // namespace orvantis::testing
