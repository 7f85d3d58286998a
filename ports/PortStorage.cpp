#include "PortStorage.h"

#include "shell/com/ModuleHeap.h"

namespace orvantis {

struct PortSlab {
  LONG holds;  // ports placed here and alive, plus one while being filled
};

namespace {

// About a page: a few dozen ports of ordinary names.
constexpr size_t kSlabBytes = 4096;

// What precedes the storage of every port: its slab, or null for a block of
// its own.
struct StorageHeader {
  PortSlab* slab;
};

// Storage is handed out in steps of a pointer's size, the strictest alignment
// a port has.
constexpr size_t kStep = alignof(StorageHeader);
constexpr size_t Rounded(size_t bytes) { return (bytes + kStep - 1) / kStep * kStep; }
constexpr size_t kSlabHeaderBytes = Rounded(sizeof(PortSlab));

void Drop(PortSlab* slab) {
  if (--slab->holds == 0) heap::Free(slab);
}

}  // namespace

PortSlabBuilder::~PortSlabBuilder() {
  if (Filling) Drop(Filling);
}

void* PortSlabBuilder::Allocate(size_t bytes) {
  if (bytes > kSlabBytes - kSlabHeaderBytes - sizeof(StorageHeader)) return AllocatePortStorage(bytes);
  size_t needed = sizeof(StorageHeader) + Rounded(bytes);
  if ((!Filling || UsedBytes + needed > kSlabBytes) && !StartSlab()) return nullptr;
  auto* header = reinterpret_cast<StorageHeader*>(reinterpret_cast<char*>(Filling) + UsedBytes);
  UsedBytes += needed;
  header->slab = Filling;
  ++Filling->holds;
  return header + 1;
}

bool PortSlabBuilder::StartSlab() {
  auto* slab = static_cast<PortSlab*>(heap::Allocate(kSlabBytes));
  if (!slab) return false;
  slab->holds = 1;  // the builder's
  if (Filling) Drop(Filling);
  Filling = slab;
  UsedBytes = kSlabHeaderBytes;
  return true;
}

void* AllocatePortStorage(size_t bytes) {
  if (bytes > MAXSIZE_T - sizeof(StorageHeader)) return nullptr;
  auto* header = static_cast<StorageHeader*>(heap::Allocate(sizeof(StorageHeader) + bytes));
  if (!header) return nullptr;
  header->slab = nullptr;
  return header + 1;
}

void FreePortStorage(void* storage) {
  if (!storage) return;
  StorageHeader* header = static_cast<StorageHeader*>(storage) - 1;
  if (header->slab) {
    Drop(header->slab);
  } else {
    heap::Free(header);
  }
}

}  // namespace orvantis
