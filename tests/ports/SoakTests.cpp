// Soak: many cycles of create, connect, refresh, walk, hang up, disconnect and
// release. After a warm-up, the module's live heap blocks, the process's handle
// count and its private bytes must stay where they were, and nothing may hold
// the module at the end. CI runs the full 100,000 cycles in this process (about
// 6 s under Wine) and a fifth of them through the built DLL; the environment
// variables ORVANTIS_SOAK_CYCLES and ORVANTIS_SOAK_DLL_CYCLES set other counts.
#include "SoakCycle.h"

namespace orvantis::stress {
namespace {

constexpr long kCiCycles = 100000;
constexpr long kCiDllCycles = 20000;
constexpr long kWarmUpCycles = 1000;
// Growth allowed between the end of the warm-up and the end of the run: the
// system's allocators may still settle, a leak of one object per cycle may not.
constexpr DWORD kHandleTolerance = 8;
constexpr SIZE_T kPrivateBytesTolerance = 1 << 20;

struct SoakFigures {
  long cycles = 0;
  double seconds = 0;
  ProcessFigures warm, end;
  LONG blocksWarm = 0, blocksEnd = 0;
};

// Runs `cycles` cycles, stopping at the first wrong answer.
SoakFigures Soak(ClassObjectSource source, long cycles) {
  SimReset();
  SimEnableLog(FALSE);
  EXPECT_EQ(0, SimLoadFixture(kFourPorts));
  SoakFigures figures;
  ULONGLONG start = GetTickCount64();
  for (long n = 0; n < cycles; ++n) {
    if (n == kWarmUpCycles) {
      figures.warm = ProcessFigures::Now();
      figures.blocksWarm = heap::LiveBlocks();
    }
    std::string problem = RunSoakCycle(source, n);
    if (!problem.empty()) {
      ADD_FAILURE() << "cycle " << n << ": " << problem;
      break;
    }
    figures.cycles = n + 1;
  }
  figures.seconds = Seconds(start);
  figures.end = ProcessFigures::Now();
  figures.blocksEnd = heap::LiveBlocks();
  SimEnableLog(TRUE);
  EXPECT_EQ(0, SimOutstandingBuffers()) << "platform buffers not released";
  EXPECT_EQ(0, SimBufferFaults()) << "platform buffers released twice or foreign";
  return figures;
}

void Print(const char* what, const SoakFigures& f) {
  std::printf("%s: %ld cycles in %.1f s (%.0f us each)\n", what, f.cycles, f.seconds,
              f.cycles ? 1e6 * f.seconds / f.cycles : 0.0);
  std::printf("  handles after warm-up %lu, at the end %lu\n", f.warm.handles, f.end.handles);
  std::printf("  private bytes after warm-up %lu, at the end %lu\n", static_cast<unsigned long>(f.warm.privateBytes),
              static_cast<unsigned long>(f.end.privateBytes));
}

void ExpectNoGrowth(const SoakFigures& f) {
  EXPECT_LE(f.end.handles, f.warm.handles + kHandleTolerance) << "handles accumulate";
  EXPECT_LE(f.end.privateBytes, f.warm.privateBytes + kPrivateBytesTolerance) << "private bytes grow";
}

TEST(Soak, InProcessCyclesGiveEverythingBack) {
  const long cycles = CountFromEnvironment("ORVANTIS_SOAK_CYCLES", kCiCycles);
  ASSERT_GT(cycles, kWarmUpCycles);
  LoadedModule module;
  SoakFigures figures = Soak(&InProcessGetClassObject, cycles);
  Print("in-process soak", figures);
  std::printf("  module heap blocks after warm-up %ld, at the end %ld\n", static_cast<long>(figures.blocksWarm),
              static_cast<long>(figures.blocksEnd));
  EXPECT_EQ(cycles, figures.cycles);
  EXPECT_EQ(figures.blocksWarm, figures.blocksEnd) << "module heap blocks left by the cycles";
  ExpectNoGrowth(figures);
  EXPECT_EQ(0, ServerModule::LockCount()) << "DllCanUnloadNow would answer S_FALSE";

  module.Unload();
  std::printf("  module heap blocks after unload %ld\n", static_cast<long>(heap::LiveBlocks()));
  EXPECT_EQ(0, heap::LiveBlocks()) << "module heap blocks never freed";
}

// The same cycles through the built DLL, with its own heaps and runtime.
TEST(Soak, CyclesThroughTheBuiltDllLeaveItUnloadable) {
  const long cycles = CountFromEnvironment("ORVANTIS_SOAK_DLL_CYCLES", kCiDllCycles);
  ASSERT_GT(cycles, kWarmUpCycles);
  HMODULE dll = LoadLibraryW(L"Orvantis.dll");
  ASSERT_TRUE(dll) << "Orvantis.dll beside the test: error " << GetLastError();
  auto getClassObject = reinterpret_cast<ClassObjectSource>(GetProcAddress(dll, "DllGetClassObject"));
  auto canUnloadNow = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(dll, "DllCanUnloadNow"));
  ASSERT_TRUE(getClassObject && canUnloadNow);

  SoakFigures figures = Soak(getClassObject, cycles);
  Print("soak through Orvantis.dll", figures);
  EXPECT_EQ(cycles, figures.cycles);
  ExpectNoGrowth(figures);
  EXPECT_EQ(S_OK, canUnloadNow());
  FreeLibrary(dll);
}

}  // namespace
}  // namespace orvantis::stress
