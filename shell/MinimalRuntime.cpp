// The few runtime routines the compiler may call, so that the DLL links no
// language-runtime library at all (its entry point is DllMain itself).
#include <windows.h>

extern "C" {

// Built with -fno-tree-loop-distribute-patterns, so that these loops are not
// turned back into calls of themselves.
void* memmove(void* to, const void* from, size_t bytes) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (d < s) {
    for (size_t i = 0; i < bytes; ++i) d[i] = s[i];
  } else {
    for (size_t i = bytes; i-- > 0;) d[i] = s[i];
  }
  return to;
}

void* memcpy(void* to, const void* from, size_t bytes) { return memmove(to, from, bytes); }

void* memset(void* to, int value, size_t bytes) {
  auto* d = static_cast<unsigned char*>(to);
  for (size_t i = 0; i < bytes; ++i) d[i] = static_cast<unsigned char>(value);
  return to;
}

int memcmp(const void* a, const void* b, size_t bytes) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < bytes; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

// A pure virtual call is a programming error: stop the process at once.
void __cxa_pure_virtual() { RaiseFailFastException(nullptr, nullptr, 0); }

}
