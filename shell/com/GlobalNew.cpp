// Routes the DLL's operator new and delete to the module's private heaps.
// Allocation failure yields null: the module is built without exceptions.
#include <new>

#include "ModuleHeap.h"

void* operator new(size_t bytes) { return orvantis::heap::Allocate(bytes); }
void* operator new[](size_t bytes) { return orvantis::heap::Allocate(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return orvantis::heap::Allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return orvantis::heap::Allocate(bytes); }
void operator delete(void* block) noexcept { orvantis::heap::Free(block); }
void operator delete[](void* block) noexcept { orvantis::heap::Free(block); }
void operator delete(void* block, size_t) noexcept { orvantis::heap::Free(block); }
void operator delete[](void* block, size_t) noexcept { orvantis::heap::Free(block); }
