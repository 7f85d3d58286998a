#include "ModuleHeap.h"

namespace orvantis::heap {
namespace {

// Each block starts with a header naming its heap, so that it is resized and
// freed where it was made. Eight bytes keep the payload 8-byte aligned.
struct alignas(8) BlockHeader {
  HANDLE heap;
  size_t bytes;
};

HANDLE g_primary = nullptr;
HANDLE* g_heaps = nullptr;  // the per-processor set, allocated from the primary heap
UINT g_heapCount = 0;
volatile LONG g_nextHeap = 0;
volatile LONG g_liveBlocks = 0;
volatile LONG_PTR g_liveBytes = 0;
volatile LONG g_untilFailure = 0;  // test switch: allocations left until the one that fails
volatile LONG g_singleHeap = 0;    // measurement switch: the primary heap serves every block

// Largest power of two not above twice the processor count.
UINT HeapSetSize(UINT processors) {
  UINT size = 1;
  while (size * 2 <= processors * 2) size *= 2;
  return size;
}

HANDLE PickHeap() {
  if (g_heapCount <= 1 || g_singleHeap) return g_primary;
  LONG turn = InterlockedIncrement(&g_nextHeap);
  return g_heaps[static_cast<UINT>(turn) & (g_heapCount - 1)];
}

bool InjectedFailure() {
  return g_untilFailure > 0 && InterlockedDecrement(&g_untilFailure) == 0;
}

void Count(LONG blocks, LONG_PTR bytes) {
  InterlockedExchangeAdd(&g_liveBlocks, blocks);
#ifdef _WIN64
  InterlockedExchangeAdd64(reinterpret_cast<volatile LONG64*>(&g_liveBytes), bytes);
#else
  InterlockedExchangeAdd(reinterpret_cast<volatile LONG*>(&g_liveBytes), bytes);
#endif
}

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

}  // namespace

void Create() {
  if (g_primary) return;
  g_primary = HeapCreate(0, 0, 0);
  if (!g_primary) return;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  if (info.dwNumberOfProcessors < 2) {
    g_heapCount = 1;
    return;
  }
  UINT size = HeapSetSize(info.dwNumberOfProcessors);
  g_heaps = static_cast<HANDLE*>(HeapAlloc(g_primary, HEAP_ZERO_MEMORY, size * sizeof(HANDLE)));
  if (!g_heaps) return;
  for (UINT i = 0; i < size; ++i) {
    g_heaps[i] = HeapCreate(0, 0, 0);
    if (!g_heaps[i]) {
      // An incomplete set is not used: every allocation then fails cleanly.
      for (UINT j = 0; j < i; ++j) HeapDestroy(g_heaps[j]);
      HeapFree(g_primary, 0, g_heaps);
      g_heaps = nullptr;
      return;
    }
  }
  g_heapCount = size;
}

void Destroy() {
  if (g_heaps) {
    for (UINT i = 0; i < g_heapCount; ++i) HeapDestroy(g_heaps[i]);
    HeapFree(g_primary, 0, g_heaps);
    g_heaps = nullptr;
  }
  if (g_primary) HeapDestroy(g_primary);
  g_primary = nullptr;
  g_heapCount = 0;
}

void* Allocate(size_t bytes) {
  if (g_heapCount == 0 || bytes > MAXINT_PTR - sizeof(BlockHeader) || InjectedFailure()) return nullptr;
  HANDLE heap = PickHeap();
  auto* header = static_cast<BlockHeader*>(HeapAlloc(heap, 0, sizeof(BlockHeader) + bytes));
  if (!header) return nullptr;
  header->heap = heap;
  header->bytes = bytes;
  Count(1, static_cast<LONG_PTR>(bytes));
  return header + 1;
}

void* Reallocate(void* block, size_t bytes) {
  if (!block) return Allocate(bytes);
  if (bytes > MAXINT_PTR - sizeof(BlockHeader) || InjectedFailure()) return nullptr;
  BlockHeader* old = HeaderOf(block);
  size_t oldBytes = old->bytes;
  auto* header = static_cast<BlockHeader*>(HeapReAlloc(old->heap, 0, old, sizeof(BlockHeader) + bytes));
  if (!header) return nullptr;
  header->bytes = bytes;
  Count(0, static_cast<LONG_PTR>(bytes) - static_cast<LONG_PTR>(oldBytes));
  return header + 1;
}

void Free(void* block) {
  if (!block) return;
  BlockHeader* header = HeaderOf(block);
  Count(-1, -static_cast<LONG_PTR>(header->bytes));
  HeapFree(header->heap, 0, header);
}

LONG LiveBlocks() { return g_liveBlocks; }
LONG_PTR LiveBytes() { return g_liveBytes; }
UINT HeapCount() { return g_heapCount; }

void FailAllocation(LONG k) { InterlockedExchange(&g_untilFailure, k); }
LONG AllocationsUntilFailure() { return g_untilFailure; }

void UseSingleHeap(bool single) { InterlockedExchange(&g_singleHeap, single ? 1 : 0); }

}  // namespace orvantis::heap
