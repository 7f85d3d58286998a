/*
 * Drives one client session against a server object and reports the first wrong answer as text,
 * where an empty string means success. The session creates the server through its class object,
 * connects, walks the ports, hangs up, disconnects and lets go of the server. The helpers turn
 * failed COM calls into text or sentinel values, so one comparison covers both a failed call and a
 * wrong value. The walk's expected values come from the kFourPorts fixture, so the simulator must
 * hold it unchanged when a cycle starts.
 */
#include "SoakCycle.h"

namespace orvantis::stress {
namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Gives, for example, "Connect returned 0x80004005" for E_FAIL; text beyond 95 characters is cut
// off.
std::string Failed(const char* call, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s returned 0x%08lX", call, static_cast<unsigned long>(hr));
  return text;
}

template <class Object>
std::wstring ReadText(Object* object, HRESULT (STDMETHODCALLTYPE Object::*getter)(BSTR*)) {
  ScopedBstr text;
  return SUCCEEDED((object->*getter)(text.Receive())) ? Wide(text.Get()) : L"(failed)";
}

// A failed getter yields -1, which no caller expects, so checks such as the one on IsConnected
// also catch the failure.
template <class Object>
LONG ReadNumber(Object* object, HRESULT (STDMETHODCALLTYPE Object::*getter)(LONG*)) {
  LONG value = -1;
  return SUCCEEDED((object->*getter)(&value)) ? value : -1;
}

void SetText(IRRASServer* server, HRESULT (STDMETHODCALLTYPE IRRASServer::*setter)(BSTR),
             const wchar_t* text) {
  ScopedBstr value(SysAllocString(text));
  (server->*setter)(value.Get());
}

// Returns an empty pointer for a variant that holds no dispatch pointer or an object that is no
// IRASPort; callers must test it.
ComPtr<IRASPort> AsPort(const VARIANT& element) {
  ComPtr<IRASPort> port;
  if (V_VT(&element) == VT_DISPATCH && V_DISPATCH(&element))
    V_DISPATCH(&element)->QueryInterface(IID_IRASPort, reinterpret_cast<void**>(port.Receive()));
  return port;
}

// Walks the ports with the enumerator and reads every property of each; keeps
// the second port for the caller.
std::string Walk(IRRASServer* server, ComPtr<IRASPort>* second) {
  ComPtr<IUnknown> unknown;
  HRESULT hr = server->get__NewEnum(unknown.Receive());
  if (FAILED(hr)) return Failed("_NewEnum", hr);
  ComPtr<IEnumVARIANT> ports;
  if (FAILED(hr = unknown.As(&ports))) return Failed("QueryInterface(IEnumVARIANT)", hr);
  LONG walked = 0;
  for (;;) {
    ScopedVariant element;
    // The end of the list and a failure both leave the loop; the count after it tells a walk cut
    // short from a complete one.
    if (ports->Next(1, element.Receive(), nullptr) != S_OK) break;
    ComPtr<IRASPort> port = AsPort(*element.Get());
    if (!port) return "the enumerator handed out an element that is no port";
    ++walked;
    std::wstring texts;
    for (auto getter : {&IRASPort::get_Name, &IRASPort::get_MediaName, &IRASPort::get_DeviceName,
                        &IRASPort::get_DeviceType, &IRASPort::get_ConditionName, &IRASPort::get_Username,
                        &IRASPort::get_Domain, &IRASPort::get_RemoteMachine, &IRASPort::get_IP})
      texts += ReadText(port.Get(), getter) + L"|";
    LONG numbers = 0;
    for (auto getter : {&IRASPort::get_Condition, &IRASPort::get_ConnectDuration, &IRASPort::get_BytesIn,
                        &IRASPort::get_BytesOut, &IRASPort::get_Speed})
      numbers += ReadNumber(port.Get(), getter);
    // Only port 2 is compared with the fixture. A failed getter shows up here too, as "(failed)"
    // in the text or -1 in the sum.
    if (walked == 2) {
      const std::wstring expected = L"P2|L2TP|WAN Miniport (L2TP)|vpn|Authenticated|dana|CORP|DANA-PC|10.9.0.2|";
      if (texts != expected) return "port 2 reads " + Narrow(texts) + ", expected " + Narrow(expected);
      // Condition, duration, bytes in, bytes out and speed, in getter order: 10003605 in total.
      if (numbers != 5 + 600 + 1000 + 2000 + 10000000) return "port 2's numbers are wrong";
      *second = port;
    }
  }
  if (walked != kFourPortsCount) return "the enumerator walked " + std::to_string(walked) + " ports";
  return "";
}

// Port control on every cycle: a hang-up and a reset of idle ports, which the
// platform answers without changing them, and a user whom no port carries.
// A full cycle hangs up a connected user, which ends the call.
std::string HangUp(IRRASServer* server, bool full) {
  HRESULT hr = server->HangUpPort(LongVariant(1));
  if (FAILED(hr)) return Failed("HangUpPort(1)", hr);
  ScopedVariant name;
  V_VT(name.Get()) = VT_BSTR;
  // Lower case on purpose of the check: the fixture calls the port P3, so ResetPort and Item must
  // both match names regardless of case.
  V_BSTR(name.Get()) = SysAllocString(L"p3");
  if (FAILED(hr = server->ResetPort(*name.Get()))) return Failed("ResetPort(p3)", hr);
  ScopedVariant item;
  server->get_Item(*name.Get(), item.Receive());
  if (!AsPort(*item.Get())) return "Item(p3) gave no port";

  ScopedBstr user(SysAllocString(full ? L"DANA" : L"nobody"));
  LONG hungUp = -1;
  hr = server->HangUpUser(user.Get(), &hungUp);
  // Hanging up nobody must still return S_OK with a count of 0; the initial -1 exposes a count
  // that was never written.
  if (hr != S_OK || hungUp != (full ? 1 : 0))
    return "HangUpUser(" + Narrow(Wide(user.Get())) + ") hung up " + std::to_string(hungUp) + " ports";
  return "";
}

// The identity reports open and close tokens of their own.
std::string ReadIdentities(IRRASServer* server) {
  if (ReadText(server, &IRRASServer::get_WhoamiProcess).find(L'\\') == std::wstring::npos)
    return "WhoamiProcess names no account";
  if (ReadText(server, &IRRASServer::get_Whoami).empty()) return "Whoami is empty";
  return "";
}

}  // namespace

std::string RunSoakCycle(ClassObjectSource source, long n) {
  // Cycles 0, 50, 100 and so on are full.
  const bool full = n % kFullCycleEvery == 0;
  ComPtr<IClassFactory> factory;
  HRESULT hr = source(CLSID_RRASServer, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive()));
  if (FAILED(hr)) return Failed("DllGetClassObject", hr);
  ComPtr<IRRASServer> server;
  if (FAILED(hr = factory->CreateInstance(nullptr, IID_IRRASServer, reinterpret_cast<void**>(server.Receive()))))
    return Failed("CreateInstance", hr);
  // From here the server has to work without the client's reference to its factory.
  factory.Reset();

  if (full) {
    SetText(server.Get(), &IRRASServer::put_Username, L"soak");
    SetText(server.Get(), &IRRASServer::put_Password, L"soak-secret");
  }
  if (FAILED(hr = server->Connect())) return Failed("Connect", hr);
  if (ReadNumber(server.Get(), &IRRASServer::get_IsConnected) != 1)
    return "not connected: " + Narrow(ReadText(server.Get(), &IRRASServer::get_Diagnostic));
  if (LONG count = ReadNumber(server.Get(), &IRRASServer::get_Count); count != kFourPortsCount)
    return "Count is " + std::to_string(count);
  if (FAILED(hr = server->Refresh())) return Failed("Refresh", hr);

  ComPtr<IRASPort> kept;
  std::string problem = Walk(server.Get(), &kept);
  // Must follow the walk: on a full cycle it ends the call on port 2 whose user and counters Walk
  // compares.
  if (problem.empty()) problem = HangUp(server.Get(), full);
  if (problem.empty() && full) problem = ReadIdentities(server.Get());
  if (!problem.empty()) return problem;

  if (FAILED(hr = server->Disconnect())) return Failed("Disconnect", hr);
  if (ReadNumber(server.Get(), &IRRASServer::get_Count) != 0) return "ports left after Disconnect";
  server.Reset();
  // Walk succeeds only after four ports, so kept is set here. It now outlives the client's last
  // server reference and must still answer.
  if (ReadText(kept.Get(), &IRASPort::get_Name) != L"P2") return "a port held past its server lost its name";

  // The hang-up ended a call: the next cycle starts from the fixture again.
  if (full && SimLoadFixture(kFourPorts) != 0) return "the fixture was refused";
  return "";
}

}  // namespace orvantis::stress
