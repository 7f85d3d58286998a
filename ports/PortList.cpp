#include "PortList.h"

#include "RASPort.h"
#include "shell/com/ModuleHeap.h"

namespace orvantis {
namespace {

constexpr LONG kFirstCapacity = 8;
// Largest capacity whose VARIANT array still has a size that fits a LONG.
constexpr LONG kMostPorts = MAXLONG / sizeof(VARIANT);

template <class T>
bool Resize(T*& array, LONG capacity) {
  auto* resized = static_cast<T*>(heap::Reallocate(array, capacity * sizeof(T)));
  if (!resized) return false;
  array = resized;
  return true;
}

}  // namespace

bool PortList::Append(RASPort* port) {
  if (Count == Capacity && !Grow()) {
    port->Release();
    return false;
  }
  PortObjects[Count] = port;
  VARIANT& element = PortVariants[Count];
  VariantInit(&element);
  V_VT(&element) = VT_DISPATCH;
  V_DISPATCH(&element) = port;
  ++Count;
  return true;
}

bool PortList::Grow() {
  if (Capacity > kMostPorts / 2) return false;
  LONG capacity = Capacity ? Capacity * 2 : kFirstCapacity;
  // Each array keeps its old block when its own growth fails, and Capacity
  // only rises once both have grown.
  if (!Resize(PortObjects, capacity) || !Resize(PortVariants, capacity)) return false;
  Capacity = capacity;
  return true;
}

void PortList::Clear() {
  for (LONG i = 0; i < Count; ++i) VariantClear(&PortVariants[i]);
  heap::Free(PortVariants);
  heap::Free(PortObjects);
  PortVariants = nullptr;
  PortObjects = nullptr;
  Count = 0;
  Capacity = 0;
}

}  // namespace orvantis
