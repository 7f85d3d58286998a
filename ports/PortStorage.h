// Storage for port objects and their connection texts. The ports that one
// enumeration makes one after another share slabs: module-heap blocks that each
// hold a few dozen ports with their texts, so that a port costs no heap
// allocation of its own; so do the connection texts that one refresh stores
// for the first time. A port that a client creates, and texts that outgrow
// their storage, get a block of their own. Either way FreePortStorage gives
// the storage back (for a port, its operator delete).
//
// A slab counts the ports placed in it, plus one while its builder may still
// place more; whoever brings the count to zero frees it. The ports of a slab
// live in the apartment of the server that enumerated them, so the count is a
// plain counter, like their reference counts.
#pragma once

#include <windows.h>

#include <cstddef>

namespace orvantis {

struct PortSlab;

// Fills slabs with the ports of one enumeration; lets go of the slab it is
// filling when it is destroyed.
class PortSlabBuilder {
public:
  PortSlabBuilder() = default;
  ~PortSlabBuilder();
  PortSlabBuilder(const PortSlabBuilder&) = delete;
  PortSlabBuilder& operator=(const PortSlabBuilder&) = delete;

  // Storage for one port of `bytes`: in the slab being filled, in a new slab
  // when it is full, or, too large for any slab, in a block of its own. Null
  // when memory runs out.
  void* Allocate(size_t bytes);

private:
  bool StartSlab();

  PortSlab* Filling = nullptr;
  size_t UsedBytes = 0;  // bytes of Filling taken, its own header included
};

// Storage of its own for one port; null when memory runs out.
void* AllocatePortStorage(size_t bytes);
// Gives back storage from either source: the block of its own, or the port's
// share of its slab.
void FreePortStorage(void* storage);

}  // namespace orvantis
