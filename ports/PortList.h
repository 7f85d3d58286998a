// The server object's snapshot of its ports, in enumeration order. Two arrays
// of equal length: PortVariants holds the list's one reference on each port as
// a VT_DISPATCH element; PortObjects holds plain pointers to the same ports, in
// the same order, for the module's own use. Both grow geometrically in step, so
// that at every moment Count is the length of both and every pointer has its
// reference.
#pragma once

#include <oaidl.h>

namespace orvantis {

class RASPort;

class PortList {
public:
  PortList() = default;
  ~PortList() { Clear(); }
  PortList(const PortList&) = delete;
  PortList& operator=(const PortList&) = delete;

  LONG Size() const { return Count; }
  // Whether the 1-based port number names a port of the list.
  bool Holds(LONG number) const { return number >= 1 && number <= Count; }
  RASPort& At(LONG position) const { return *PortObjects[position]; }
  const VARIANT* Variants() const { return PortVariants; }

  // Appends a port, taking over the caller's one reference. When no room can
  // be had, the port is released instead and false comes back.
  bool Append(RASPort* port);

  // Drops the list's reference on every port and empties both arrays.
  void Clear();

private:
  bool Grow();

  LONG Count = 0;
  LONG Capacity = 0;
  VARIANT* PortVariants = nullptr;
  RASPort** PortObjects = nullptr;
};

}  // namespace orvantis
