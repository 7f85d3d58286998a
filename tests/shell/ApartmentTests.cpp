// Many apartments: eight threads, each its own single-threaded apartment,
// start together on a freshly loaded module and race for the class objects,
// the first load of the type information and the module lock count, creating,
// using and releasing objects. Each CLSID must get exactly one class object,
// the lock count must come back to zero and no heap block may be left. A
// second test spreads the first late-bound calls over the first load of the
// type information. ORVANTIS_APARTMENT_ROUNDS sets another number of rounds.
#include <set>
#include <vector>

#include "ports/StressSupport.h"

namespace orvantis::stress {
namespace {

constexpr int kThreads = 8;
constexpr long kCiRounds = 100;
constexpr int kObjectsPerThread = 16;
constexpr long kCiLateArrivalRounds = 100;

const CLSID* const kClasses[] = {&CLSID_RRASServer, &CLSID_RASPort};
constexpr int kClassCount = 2;

struct Racer {
  int index = 0;
  HANDLE start = nullptr;
  bool lateBinding = false;
  IUnknown* classObjects[kClassCount] = {};  // identities only; no reference held
  long objects = 0;
  long lateBoundCalls = 0;
  std::string problem;
};

std::string Failed(const char* what, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s returned 0x%08lX", what, static_cast<unsigned long>(hr));
  return text;
}

// Count through late binding: dispatch id by name, then a property get.
std::string ReadCountLateBound(IDispatch* server) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"Count")};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = server->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return Failed("GetIDsOfNames(Count)", hr);
  if (id != 1) return "Count has dispatch id " + std::to_string(id);
  DISPPARAMS none = {};
  ScopedVariant count;
  hr = server->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, count.Receive(), nullptr,
                      nullptr);
  if (FAILED(hr)) return Failed("Invoke(Count)", hr);
  if (count.Type() != VT_I4) return "Count came as type " + std::to_string(count.Type());
  return "";
}

std::string Race(Racer& racer) {
  ComPtr<IClassFactory> factories[kClassCount];
  // Half the threads ask for the classes in the other order.
  for (int i = 0; i < kClassCount; ++i) {
    int c = racer.index % 2 ? kClassCount - 1 - i : i;
    IUnknown* unknown = nullptr;
    HRESULT hr = ClassTable::GetClassObject(*kClasses[c], IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return Failed("GetClassObject", hr);
    racer.classObjects[c] = unknown;
    hr = unknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(factories[c].Receive()));
    unknown->Release();
    if (FAILED(hr)) return Failed("QueryInterface(IClassFactory)", hr);
  }
  factories[0]->LockServer(TRUE);
  for (int i = 0; i < kObjectsPerThread; ++i) {
    ComPtr<IRRASServer> server;
    ComPtr<IRASPort> port;
    HRESULT hr = factories[0]->CreateInstance(nullptr, IID_IRRASServer, reinterpret_cast<void**>(server.Receive()));
    if (SUCCEEDED(hr)) hr = factories[1]->CreateInstance(nullptr, IID_IRASPort, reinterpret_cast<void**>(port.Receive()));
    if (FAILED(hr)) return Failed("CreateInstance", hr);
    racer.objects += 2;
    if (racer.lateBinding) {
      std::string problem = ReadCountLateBound(server.Get());
      if (!problem.empty()) return problem;
      ++racer.lateBoundCalls;
    }
    if (i == 0) {
      // One session per thread: the simulator and the port list under contention.
      server->Connect();
      LONG count = 0;
      server->get_Count(&count);
      if (count != kFourPortsCount) return "Count after Connect is " + std::to_string(count);
      server->Refresh();
      ComPtr<IUnknown> ports;
      if (FAILED(hr = server->get__NewEnum(ports.Receive()))) return Failed("_NewEnum", hr);
    }
  }
  factories[0]->LockServer(FALSE);
  return "";
}

DWORD WINAPI RunRacer(void* argument) {
  Racer& racer = *static_cast<Racer*>(argument);
  Apartment apartment;
  if (FAILED(apartment.Result())) {
    racer.problem = Failed("CoInitializeEx(apartment-threaded)", apartment.Result());
    return 0;
  }
  WaitForSingleObject(racer.start, INFINITE);
  racer.problem = Race(racer);
  return 0;
}

struct Figures {
  long rounds = 0;
  long objects = 0;
  long lateBoundCalls = 0;
  size_t mostClassObjectsPerClsid = 0;
  UINT heaps = 0;
};

// One round: a fresh load, eight racers started at once, then the checks.
void RunRound(bool lateBinding, Figures* figures) {
  const LONG blocksBefore = heap::LiveBlocks();
  LoadedModule module;
  figures->heaps = heap::HeapCount();
  ScopedHandle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Racer racers[kThreads];
  std::vector<HANDLE> threads;
  for (int i = 0; i < kThreads; ++i) {
    racers[i].index = i;
    racers[i].start = start.Get();
    racers[i].lateBinding = lateBinding;
    HANDLE thread = CreateThread(nullptr, 0, RunRacer, &racers[i], 0, nullptr);
    ASSERT_TRUE(thread) << "CreateThread: error " << GetLastError();
    threads.push_back(thread);
  }
  Sleep(1);  // let every racer reach the start line
  SetEvent(start.Get());
  // However long a busy machine makes them take: a hang is ctest's timeout.
  DWORD waited = WaitForMultipleObjects(kThreads, threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  ASSERT_EQ(WAIT_OBJECT_0, waited) << "waiting for the racers: error " << GetLastError();

  for (const Racer& racer : racers) {
    EXPECT_EQ("", racer.problem) << "thread " << racer.index;
    figures->objects += racer.objects;
    figures->lateBoundCalls += racer.lateBoundCalls;
  }
  for (int c = 0; c < kClassCount; ++c) {
    std::set<IUnknown*> distinct;
    for (const Racer& racer : racers) distinct.insert(racer.classObjects[c]);
    figures->mostClassObjectsPerClsid = std::max(figures->mostClassObjectsPerClsid, distinct.size());
    EXPECT_EQ(1u, distinct.size()) << "class objects handed out for class " << c;
    EXPECT_EQ(ClassTable::Entries()[c].classObject, *distinct.begin()) << "the cached class object of class " << c;
  }
  EXPECT_EQ(0, ServerModule::LockCount()) << "LockCount after the round";
  module.Unload();
  EXPECT_EQ(blocksBefore, heap::LiveBlocks()) << "module heap blocks left by the round";
  ++figures->rounds;
}

double Microseconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return 1e6 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool TypeLibraryRegistered() {
  ComPtr<ITypeLib> library;
  return SUCCEEDED(LoadRegTypeLib(LIBID_ORVANTISLib, 1, 0, 0, library.Receive()));
}

// The number of functions IRRASServer's type information describes: the
// length of its name cache.
UINT ServerFunctionCount() {
  ComPtr<ITypeLib> library;
  ComPtr<ITypeInfo> info;
  TYPEATTR* attr = nullptr;
  if (FAILED(LoadRegTypeLib(LIBID_ORVANTISLib, 1, 0, 0, library.Receive())) ||
      FAILED(library->GetTypeInfoOfGuid(IID_IRRASServer, info.Receive())) || FAILED(info->GetTypeAttr(&attr)))
    return 0;
  UINT functions = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  return functions;
}

// Leaves freed blocks of a name cache's size on every heap, each filled with
// entries that give "Count" another dispatch id (the layout of a cache entry:
// name, its length, dispatch id). A call that read a cache still being built
// would find them.
void LeaveStaleNameEntries(UINT functions, BSTR name) {
  struct StaleEntry {
    BSTR name;
    UINT length;
    DISPID id;
  };
  std::vector<void*> blocks;
  for (UINT i = 0; i < 8 * heap::HeapCount(); ++i) {
    auto* entries = static_cast<StaleEntry*>(heap::Allocate(functions * sizeof(StaleEntry)));
    if (!entries) break;
    for (UINT f = 0; f < functions; ++f) entries[f] = {name, SysStringLen(name), 77};
    blocks.push_back(entries);
  }
  for (void* block : blocks) heap::Free(block);
}

struct LateArrival {
  int index = 0;
  HANDLE start = nullptr;
  double delayUs = 0;
  std::string problem;
};

DWORD WINAPI RunLateArrival(void* argument) {
  LateArrival& arrival = *static_cast<LateArrival*>(argument);
  Apartment apartment;
  ComPtr<IRRASServer> server = TakeNew(new RRASServer);
  WaitForSingleObject(arrival.start, INFINITE);
  for (double until = Microseconds() + arrival.delayUs; Microseconds() < until;) {
  }
  arrival.problem = ReadCountLateBound(server.Get());
  return 0;
}

TEST(Apartments, EightRaceForClassObjectsAndObjects) {
  const long rounds = CountFromEnvironment("ORVANTIS_APARTMENT_ROUNDS", kCiRounds);
  const bool lateBinding = TypeLibraryRegistered();
  if (!lateBinding) std::printf("the type library is not registered: no late-bound calls\n");
  SimReset();
  SimEnableLog(FALSE);
  ASSERT_EQ(0, SimLoadFixture(kFourPorts));

  Figures figures;
  ULONGLONG started = GetTickCount64();
  for (long round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RunRound(lateBinding, &figures);
  }
  SimEnableLog(TRUE);
  std::printf("%ld rounds of %d apartments in %.1f s, %u heaps: %ld objects, %ld late-bound calls, "
              "at most %zu class object per CLSID, LockCount 0 after each round\n",
              figures.rounds, kThreads, Seconds(started), figures.heaps, figures.objects, figures.lateBoundCalls,
              figures.mostClassObjectsPerClsid);
  EXPECT_EQ(rounds, figures.rounds);
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  if (system.dwNumberOfProcessors >= 2) EXPECT_GT(figures.heaps, 1u) << "the racers ran on a single heap";
  EXPECT_EQ(0, SimOutstandingBuffers()) << "platform buffers not released";
}

// The racers' first calls are spread over the time a first load takes, so that
// some arrive after the loader has begun and find the type information set.
TEST(Apartments, CallsDuringTheFirstLoadFindTheWholeNameCache) {
  if (!TypeLibraryRegistered()) GTEST_SKIP() << "the type library is not registered";
  const long rounds = CountFromEnvironment("ORVANTIS_APARTMENT_ROUNDS", kCiLateArrivalRounds);
  const UINT functions = ServerFunctionCount();
  ASSERT_GT(functions, 0u);
  ScopedBstr count(SysAllocString(L"Count"));

  double loadUs = 0;
  for (int i = 0; i < 3; ++i) {
    LoadedModule module;
    ComPtr<IRRASServer> server = TakeNew(new RRASServer);
    double before = Microseconds();
    ASSERT_EQ("", ReadCountLateBound(server.Get()));
    double took = Microseconds() - before;
    loadUs = i == 0 ? took : std::min(loadUs, took);
  }

  long calls = 0, wrong = 0;
  for (long round = 0; round < rounds; ++round) {
    LoadedModule module;
    LeaveStaleNameEntries(functions, count.Get());
    ScopedHandle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    LateArrival arrivals[kThreads];
    HANDLE threads[kThreads];
    for (int i = 0; i < kThreads; ++i) {
      arrivals[i].index = i;
      arrivals[i].start = start.Get();
      arrivals[i].delayUs = i * loadUs / (kThreads - 2);
      threads[i] = CreateThread(nullptr, 0, RunLateArrival, &arrivals[i], 0, nullptr);
      ASSERT_TRUE(threads[i]) << "CreateThread: error " << GetLastError();
    }
    Sleep(2);
    SetEvent(start.Get());
    DWORD waited = WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) CloseHandle(thread);
    ASSERT_EQ(WAIT_OBJECT_0, waited) << "waiting for the late arrivals: error " << GetLastError();
    for (const LateArrival& arrival : arrivals) {
      ++calls;
      if (!arrival.problem.empty()) {
        if (++wrong <= 3) ADD_FAILURE() << "round " << round << ", thread " << arrival.index << ": " << arrival.problem;
      }
    }
    EXPECT_EQ(0, ServerModule::LockCount());
  }
  std::printf("%ld rounds, first load %.0f us: %ld late-bound first calls, %ld wrong\n", rounds, loadUs, calls,
              wrong);
  EXPECT_EQ(0, wrong);
}

}  // namespace
}  // namespace orvantis::stress
