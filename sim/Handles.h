// Opaque handles of the simulated server. Each kind has its own range of
// values far from zero, and the value is the object's index plus the range's
// base, so a handle maps to its object in constant time and a handle of one
// kind is never taken for another.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace sim {

struct HandleKind {
  std::uintptr_t base;
};
constexpr std::size_t kMaxObjects = 0x00F00000;  // per kind
// On 64-bit Windows the values lie above 4 GiB, so that a caller that keeps a
// handle in 32 bits passes back one that matches no object.
#ifdef _WIN64
constexpr std::uintptr_t kHighPart = 0x00007A5500000000;
#else
constexpr std::uintptr_t kHighPart = 0;
#endif
constexpr HandleKind kServerHandles{kHighPart + 0x51000000};
constexpr HandleKind kPortHandles{kHighPart + 0x52000000};
constexpr HandleKind kConnectionHandles{kHighPart + 0x53000000};  // indexed by the port that carries it

inline HANDLE MakeHandle(HandleKind kind, std::size_t index) {
  return reinterpret_cast<HANDLE>(kind.base + index);
}

// The index a handle stands for, if it lies within [0, count).
inline bool HandleIndex(HandleKind kind, HANDLE handle, std::size_t count, std::size_t& index) {
  std::uintptr_t value = reinterpret_cast<std::uintptr_t>(handle);
  if (value < kind.base || value - kind.base >= count) return false;
  index = value - kind.base;
  return true;
}

}  // namespace sim
