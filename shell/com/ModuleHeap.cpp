#include "ModuleHeap.h"

namespace orvantis::heap {
namespace {

// One heap with the counts of the blocks it holds. Each slot has a cache line
// of its own, so that threads working on different heaps do not contend on
// the counts.
struct alignas(64) HeapSlot {
  HANDLE heap;
  volatile LONG blocks;
  volatile LONG_PTR bytes;
};

// Each block starts with a header naming its heap's slot, so that it is
// resized, freed and counted where it was made. Eight bytes (sixteen in the
// 64-bit build) keep the payload aligned.
struct alignas(8) BlockHeader {
  HeapSlot* slot;
  size_t bytes;
};

HeapSlot g_primary = {};
HeapSlot g_retired = {};       // counts of a destroyed set, kept so that leaks stay visible
HeapSlot* g_heaps = nullptr;  // the per-processor set, allocated from the primary heap
void* g_heapsBlock = nullptr;  // the allocation g_heaps is aligned within
UINT g_heapCount = 0;
volatile LONG g_nextHeap = 0;
volatile LONG g_untilFailure = 0;  // test switch: allocations left until the one that fails
volatile LONG g_singleHeap = 0;    // measurement switch: the primary heap serves every block

// Largest power of two not above twice the processor count.
UINT HeapSetSize(UINT processors) {
  UINT size = 1;
  while (size * 2 <= processors * 2) size *= 2;
  return size;
}

HeapSlot* PickHeap() {
  if (g_heapCount <= 1 || g_singleHeap) return &g_primary;
  LONG turn = InterlockedIncrement(&g_nextHeap);
  return &g_heaps[static_cast<UINT>(turn) & (g_heapCount - 1)];
}

bool InjectedFailure() {
  return g_untilFailure > 0 && InterlockedDecrement(&g_untilFailure) == 0;
}

void Count(HeapSlot* slot, LONG blocks, LONG_PTR bytes) {
  InterlockedExchangeAdd(&slot->blocks, blocks);
#ifdef _WIN64
  InterlockedExchangeAdd64(reinterpret_cast<volatile LONG64*>(&slot->bytes), bytes);
#else
  InterlockedExchangeAdd(reinterpret_cast<volatile LONG*>(&slot->bytes), bytes);
#endif
}

// Adds up one count over the primary heap, the set and a destroyed set.
template <class Field>
Field Total(volatile Field HeapSlot::*field) {
  Field total = g_primary.*field + g_retired.*field;
  for (UINT i = 0; g_heaps && i < g_heapCount; ++i) total += g_heaps[i].*field;
  return total;
}

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

void DestroySet(UINT made) {
  for (UINT i = 0; i < made; ++i) {
    Count(&g_retired, g_heaps[i].blocks, g_heaps[i].bytes);
    HeapDestroy(g_heaps[i].heap);
  }
  HeapFree(g_primary.heap, 0, g_heapsBlock);
  g_heaps = nullptr;
  g_heapsBlock = nullptr;
}

}  // namespace

void Create() {
  if (g_primary.heap) return;
  g_primary.heap = HeapCreate(0, 0, 0);
  if (!g_primary.heap) return;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  if (info.dwNumberOfProcessors < 2) {
    g_heapCount = 1;
    return;
  }
  UINT size = HeapSetSize(info.dwNumberOfProcessors);
  g_heapsBlock = HeapAlloc(g_primary.heap, HEAP_ZERO_MEMORY, size * sizeof(HeapSlot) + alignof(HeapSlot));
  if (!g_heapsBlock) return;
  UINT_PTR address = reinterpret_cast<UINT_PTR>(g_heapsBlock);
  g_heaps = reinterpret_cast<HeapSlot*>((address + alignof(HeapSlot) - 1) & ~(UINT_PTR)(alignof(HeapSlot) - 1));
  for (UINT i = 0; i < size; ++i) {
    g_heaps[i].heap = HeapCreate(0, 0, 0);
    if (!g_heaps[i].heap) {
      // An incomplete set is not used: every allocation then fails cleanly.
      DestroySet(i);
      return;
    }
  }
  g_heapCount = size;
}

void Destroy() {
  if (g_heaps) DestroySet(g_heapCount);
  if (g_primary.heap) HeapDestroy(g_primary.heap);
  g_primary.heap = nullptr;
  g_heapCount = 0;
}

void* Allocate(size_t bytes) {
  if (g_heapCount == 0 || bytes > MAXINT_PTR - sizeof(BlockHeader) || InjectedFailure()) return nullptr;
  HeapSlot* slot = PickHeap();
  auto* header = static_cast<BlockHeader*>(HeapAlloc(slot->heap, 0, sizeof(BlockHeader) + bytes));
  if (!header) return nullptr;
  header->slot = slot;
  header->bytes = bytes;
  Count(slot, 1, static_cast<LONG_PTR>(bytes));
  return header + 1;
}

void* Reallocate(void* block, size_t bytes) {
  if (!block) return Allocate(bytes);
  if (bytes > MAXINT_PTR - sizeof(BlockHeader) || InjectedFailure()) return nullptr;
  BlockHeader* old = HeaderOf(block);
  HeapSlot* slot = old->slot;
  size_t oldBytes = old->bytes;
  auto* header = static_cast<BlockHeader*>(HeapReAlloc(slot->heap, 0, old, sizeof(BlockHeader) + bytes));
  if (!header) return nullptr;
  header->bytes = bytes;
  Count(slot, 0, static_cast<LONG_PTR>(bytes) - static_cast<LONG_PTR>(oldBytes));
  return header + 1;
}

void Free(void* block) {
  if (!block) return;
  BlockHeader* header = HeaderOf(block);
  HeapSlot* slot = header->slot;
  Count(slot, -1, -static_cast<LONG_PTR>(header->bytes));
  HeapFree(slot->heap, 0, header);
}

LONG LiveBlocks() { return Total(&HeapSlot::blocks); }
LONG_PTR LiveBytes() { return Total(&HeapSlot::bytes); }
UINT HeapCount() { return g_heapCount; }

void FailAllocation(LONG k) { InterlockedExchange(&g_untilFailure, k); }
LONG AllocationsUntilFailure() { return g_untilFailure; }

void UseSingleHeap(bool single) { InterlockedExchange(&g_singleHeap, single ? 1 : 0); }

}  // namespace orvantis::heap
