/*
 * Looks up exports by name and keeps them as function pointers for the two wrapper classes to
 * call. Module loads Orvantis.dll and frees it again, while Simulator only finds an mprapi.dll
 * already in the process, so Orvantis.dll must be loaded first. A failed lookup is recorded as a
 * test failure and leaves a null pointer.
 */
#include "ClientTest.h"

namespace client {

namespace {

template <class Function>
void Find(HMODULE module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  EXPECT_NE(nullptr, *function) << name << " is not exported";
}

}  // namespace

Module::Module() {
  module_ = LoadLibraryW(L"Orvantis.dll");
  EXPECT_NE(nullptr, module_) << "LoadLibrary(Orvantis.dll) failed with " << GetLastError();
  Find(module_, "DllGetClassObject", &getClassObject_);
  Find(module_, "DllCanUnloadNow", &canUnloadNow_);
}

Module::~Module() {
  if (module_) FreeLibrary(module_);
}

ComPtr<IClassFactory> Module::Factory(REFCLSID clsid) const {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(S_OK, GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive())));
  return factory;
}

Simulator::Simulator() {
  HMODULE sim = GetModuleHandleW(L"mprapi.dll");
  EXPECT_NE(nullptr, sim) << "Orvantis.dll has not loaded mprapi.dll";
  Find(sim, "SimLoadFixture", &load_);
  Find(sim, "SimReadLog", &readLog_);
  Find(sim, "SimClearLog", &clearLog_);
}

bool Simulator::Load(const char* fixture) const { return load_ && load_(fixture) == 0; }

std::string Simulator::Log() const {
  if (!readLog_) return {};
  // The call without a buffer gives the size; the extra byte is cut off again by resizing to what
  // the second call returns.
  std::string text(readLog_(nullptr, 0) + 1, '\0');
  text.resize(readLog_(&text[0], static_cast<DWORD>(text.size())));
  return text;
}

}  // namespace client
