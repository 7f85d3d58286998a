// The module's private heaps. Every block the module allocates comes from here:
// objects (through HeapObject), arrays and, in the DLL, operator new/delete.
// Allocation never throws; a failed allocation returns null.
#pragma once

#include <windows.h>
#include <cstddef>

namespace orvantis::heap {

// Creates the heap set (at process attach) and destroys it (at detach).
void Create();
void Destroy();

void* Allocate(size_t bytes);
void* Reallocate(void* block, size_t bytes);  // null block: Allocate; keeps the block's heap
void Free(void* block);                       // null: nothing

// Observation for tests and benchmarks.
LONG LiveBlocks();
LONG_PTR LiveBytes();
UINT HeapCount();

// Test switch: the k-th allocation from now on (1-based) fails, once;
// 0 switches it off.
void FailAllocation(LONG k);
// Allocations left until the one that fails: 0 once it has failed, or when the
// switch is off, so a test can tell whether an operation reached it.
LONG AllocationsUntilFailure();

// Measurement switch for benchmarks: while on, every new block comes from the
// primary heap alone, as on a single processor. Blocks remember their heap, so
// it may be flipped at any time.
void UseSingleHeap(bool single);

}  // namespace orvantis::heap

namespace orvantis {

// Base of every heap-allocated object of the module: new returns null on failure.
struct HeapObject {
  static void* operator new(size_t bytes) noexcept { return heap::Allocate(bytes); }
  static void operator delete(void* block) noexcept { heap::Free(block); }
};

}  // namespace orvantis
