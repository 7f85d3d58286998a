// docs_outcomes: drives the port administration through every outcome a
// script can meet and prints what it reads, so that the reference's tables of
// Diagnostic texts, identity texts and port conditions are checked against the
// component rather than against a copy of themselves. One line each:
//   diagnostic TEXT       what Diagnostic read after a step
//   identity TEXT         what Whoami or WhoamiProcess read
//   condition CODE NAME   after a Refresh, with "kept" or "dropped": whether
//     connection KEPT     the port's reported connection was read
// The logon seam is scripted, so that failed logons and impersonations happen.
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/Owners.h"
#include "ports/RASPort.h"
#include "ports/RRASServer.h"
#include "shell/com/ServerModule.h"
#include "sim/SimControl.h"
#include "tests/ScopedVariant.h"
#include "tests/ports/ScriptedSecurity.h"

namespace orvantis {
namespace {

using testing::ScriptedSecurity;

// Every condition code 0 to 6 and two unknown ones, each port reported with a
// connection so that the output shows whether the connection is read.
const char kConditions[] =
    "server local\n"
    "port C0 condition=0\n  connection user=u0\n"
    "port C1 condition=1\n  connection user=u1\n"
    "port C2 condition=2\n  connection user=u2\n"
    "port C3 condition=3\n  connection user=u3\n"
    "port C4 condition=4\n  connection user=u4\n"
    "port C5 condition=5\n  connection user=u5\n"
    "port C6 condition=6\n  connection user=u6\n"
    "port C7 condition=7\n  connection user=u7\n"
    "port C9 condition=9\n  connection user=u9\n";

// Three ports; the third call of the enumeration is refused.
const char kRefusedEnumeration[] =
    "server local\n"
    "port P1\nport P2\nport P3\n"
    "fault MprAdminPortEnum error=5 from=3\n";

void Print(const char* kind, const std::wstring& text) {
  std::printf("%s %ls\n", kind, text.c_str());
}

std::wstring Wide(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : L""; }

class Scenario {
public:
  explicit Scenario(const char* fixture) {
    if (SimLoadFixture(fixture) != 0) std::printf("FAIL: the fixture does not load\n");
    server_ = TakeNew(new RRASServer);
  }

  RRASServer* operator->() const { return server_.Get(); }

  void SetText(HRESULT (STDMETHODCALLTYPE IRRASServer::*setter)(BSTR), const wchar_t* value) {
    ScopedBstr text(SysAllocString(value));
    (server_.Get()->*setter)(text.Get());
  }

  void PrintText(const char* kind, HRESULT (STDMETHODCALLTYPE IRRASServer::*getter)(BSTR*)) {
    ScopedBstr text;
    (server_.Get()->*getter)(text.Receive());
    Print(kind, Wide(text.Get()));
  }

  void PrintDiagnostic() { PrintText("diagnostic", &IRRASServer::get_Diagnostic); }

  // Each port's condition code, its name, and whether its connection was read.
  void PrintConditions() {
    LONG count = 0;
    server_->get_Count(&count);
    for (LONG n = 1; n <= count; ++n) {
      ScopedVariant selector, item;
      V_VT(selector.Get()) = VT_I4;
      V_I4(selector.Get()) = n;
      server_->get_Item(*selector.Get(), item.Receive());
      ComPtr<IRASPort> port;
      if (item.Get()->vt != VT_DISPATCH ||
          FAILED(V_DISPATCH(item.Get())->QueryInterface(IID_IRASPort, reinterpret_cast<void**>(port.Receive()))))
        continue;
      LONG code = 0;
      ScopedBstr name, user;
      port->get_Condition(&code);
      port->get_ConditionName(name.Receive());
      port->get_Username(user.Receive());
      std::printf("condition %ld %ls\t%s\n", static_cast<long>(code), Wide(name.Get()).c_str(),
                  Wide(user.Get()) == L"Not connected" ? "dropped" : "kept");
    }
  }

private:
  ComPtr<RRASServer> server_;
};

void Sessions() {
  Scenario ok(kConditions);
  ok->Connect();
  ok.PrintDiagnostic();

  Scenario unknown(kConditions);
  unknown.SetText(&IRRASServer::put_Server, L"NO-SUCH-SERVER");
  unknown->Connect();
  unknown.PrintDiagnostic();

  Scenario refused(kRefusedEnumeration);
  refused->Connect();
  refused.PrintDiagnostic();
}

// HangUpPort with a number, a name no port bears, and a number passed by
// reference, as script hosts pass variables.
void PortControl() {
  Scenario control(kConditions);
  control->Connect();
  ScopedVariant number, name, reference;
  V_VT(number.Get()) = VT_I4;
  V_I4(number.Get()) = 2;
  V_VT(name.Get()) = VT_BSTR;
  V_BSTR(name.Get()) = SysAllocString(L"nobody");
  V_VT(reference.Get()) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(reference.Get()) = number.Get();
  for (const ScopedVariant* selector : {&number, &name, &reference}) {
    control->HangUpPort(*selector->Get());
    control.PrintDiagnostic();
  }
}

// The alternate account: a refused logon, a refused impersonation, and both
// taken, each seen through a Refresh.
void AlternateAccount() {
  struct Case {
    bool logonSucceeds;
    DWORD logonError;
    bool impersonationSucceeds;
    DWORD impersonationError;
  };
  const Case cases[] = {
      {false, ERROR_LOGON_FAILURE, true, 0},
      {true, 0, false, ERROR_ACCESS_DENIED},
      {true, 0, true, 0},
  };
  for (const Case& c : cases) {
    ScriptedSecurity security;
    security.script.logonSucceeds = c.logonSucceeds;
    security.script.logonError = c.logonError;
    security.script.impersonationSucceeds = c.impersonationSucceeds;
    security.script.impersonationError = c.impersonationError;
    Scenario account(kConditions);
    account.SetText(&IRRASServer::put_Username, L"rasadmin");
    account.SetText(&IRRASServer::put_Password, L"secret");
    account->Connect();
    account->Refresh();
    account.PrintDiagnostic();
  }
}

void Conditions() {
  Scenario conditions(kConditions);
  conditions->Connect();
  conditions->Refresh();
  conditions.PrintConditions();
}

void Identities() {
  Scenario identity(kConditions);
  identity.PrintText("identity", &IRRASServer::get_Whoami);
  identity.PrintText("identity", &IRRASServer::get_WhoamiProcess);
}

}  // namespace
}  // namespace orvantis

int main() {
  orvantis::ServerModule::Attach(GetModuleHandleW(nullptr));
  orvantis::Sessions();
  orvantis::PortControl();
  orvantis::AlternateAccount();
  orvantis::Conditions();
  orvantis::Identities();
  orvantis::ServerModule::Detach();
  return 0;
}
