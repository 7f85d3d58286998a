// Figures 3, 4, 5 and 7: Connect and Refresh against the raw platform calls
// they are made of, the ways of walking the ports, and the memory a port costs.
#include <windows.h>
#include <oleauto.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Environment.h"
#include "Figures.h"
#include "Fixture.h"
#include "Timing.h"
#include "platform/Owners.h"
#include "platform/RemoteAccess.h"
#include "ports/RASPort.h"
#include "ports/RRASServer.h"
#include "shell/com/ModuleHeap.h"
#include "tests/ScopedVariant.h"

namespace bench {
namespace {

using orvantis::ComPtr;
using orvantis::RASPort;
using orvantis::RRASServer;

ComPtr<IRRASServer> NewServer() { return TakeNew(new RRASServer); }

// --- The raw platform calls, made directly ---------------------------------

// What Connect asks of the platform: the session, then one enumeration call
// per port (one record each) and the release of every buffer. Returns the
// seconds taken; the session is closed untimed. Collects the port handles
// when asked to (untimed runs only).
double RawConnect(std::vector<HANDLE>* ports = nullptr) {
  Stopwatch watch;
  MPR_SERVER_HANDLE session = nullptr;
  // A failed session gives 0 seconds, which AddScaling takes as not measured and leaves out of the
  // table. Handles already in the caller's list are not touched.
  if (MprAdminServerConnect(nullptr, &session) != NO_ERROR) return 0;
  DWORD resume = 0;
  for (;;) {
    DWORD passed = resume;
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    DWORD result = MprAdminPortEnum(session, 0, INVALID_HANDLE_VALUE, &buffer, orvantis::kOnePortRecord, &read,
                                    &total, &resume);
    // ERROR_MORE_DATA is a normal answer here, since each call asks for a single record while more
    // ports remain. Any other error ends the walk, and the time so far is still returned.
    if (result != NO_ERROR && result != ERROR_MORE_DATA) break;
    if (ports && read) ports->push_back(reinterpret_cast<RAS_PORT_0*>(buffer)->hPort);
    if (buffer) MprAdminBufferFree(buffer);
    // A call that leaves the resume handle where it was has nothing further to give. Without this
    // check the loop would ask for the same position forever.
    if (resume == passed) break;
  }
  double seconds = watch.Seconds();
  MprAdminServerDisconnect(session);
  return seconds;
}

// What Refresh asks of the platform: four queries per connected port, each
// buffer released.
struct RawRefresh {
  MPR_SERVER_HANDLE session = nullptr;
  std::vector<HANDLE> ports;

  bool Open() {
    // The handles are collected in a session that RawConnect closes again, and the queries then
    // use the second session opened below. If the enumeration fails, the list stays empty or
    // short, which MeasureRefresh notices by comparing its size with the number of ports.
    RawConnect(&ports);
    return MprAdminServerConnect(nullptr, &session) == NO_ERROR;
  }
  ~RawRefresh() {
    if (session) MprAdminServerDisconnect(session);
  }

  double Run() const {
    Stopwatch watch;
    for (HANDLE port : ports) {
      LPBYTE buffer = nullptr;
      HANDLE connection = nullptr;
      // The level 0 answer also supplies the connection handle that the last two queries need, so
      // it has to come first and be read before its buffer is freed. A port without a connection
      // gets two queries instead of four. With 10000 connected ports one run makes 40000 queries.
      if (MprAdminPortGetInfo(session, 0, port, &buffer) == NO_ERROR) {
        connection = reinterpret_cast<RAS_PORT_0*>(buffer)->hConnection;
        MprAdminBufferFree(buffer);
      }
      if (MprAdminPortGetInfo(session, 1, port, &buffer) == NO_ERROR) MprAdminBufferFree(buffer);
      if (!connection) continue;
      if (MprAdminConnectionGetInfo(session, 0, connection, &buffer) == NO_ERROR) MprAdminBufferFree(buffer);
      if (MprAdminConnectionGetInfo(session, 1, connection, &buffer) == NO_ERROR) MprAdminBufferFree(buffer);
    }
    return watch.Seconds();
  }
};

// --- Late-bound access as a client makes it ---------------------------------

DISPPARAMS g_noArguments = {nullptr, nullptr, 0, 0};

HRESULT InvokeGet(IDispatch* object, DISPID id, DISPPARAMS* arguments, VARIANT* result) {
  // The old content is overwritten, not freed, so the caller must pass a variant that owns
  // nothing. Afterwards the caller owns the result and has to clear it.
  VariantInit(result);
  return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments, result, nullptr,
                        nullptr);
}

ComPtr<IEnumVARIANT> NewEnum(IRRASServer* server) {
  ComPtr<IEnumVARIANT> enumerator;
  // The scoped variant drops the reference that Invoke handed out, while the enumerator holds its
  // own from QueryInterface. A failure at any step returns an empty pointer, so callers test it
  // before calling Next.
  orvantis::ScopedVariant result;
  if (SUCCEEDED(InvokeGet(server, DISPID_NEWENUM, &g_noArguments, result.Get())) &&
      (result.Type() == VT_UNKNOWN || result.Type() == VT_DISPATCH) && V_UNKNOWN(result.Get()))
    V_UNKNOWN(result.Get())->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(enumerator.Receive()));
  return enumerator;
}

// Item(selector) through Invoke; the port handed out is released again.
bool InvokeItem(IRRASServer* server, VARIANT selector) {
  // The selector arrives as a plain copy of the VARIANT structure and is not cleared here. A BSTR
  // inside it therefore remains the caller's, which lets MeasureWalks pass names it still owns.
  DISPPARAMS arguments = {&selector, nullptr, 1, 0};
  VARIANT result;
  HRESULT hr = InvokeGet(server, DISPID_VALUE, &arguments, &result);
  bool found = SUCCEEDED(hr) && V_VT(&result) == VT_DISPATCH;
  VariantClear(&result);
  return found;
}

RASPort* PortAt(IRRASServer* server, long number) {
  VARIANT selector;
  V_VT(&selector) = VT_I4;
  V_I4(&selector) = number;
  orvantis::ScopedVariant port;
  // Numbers start at 1, and a number the server refuses gives null. The casts go from the dispatch
  // pointer to the concrete class, which works because the object lives in this process and no
  // proxy stands in between. The returned pointer carries no reference, so callers must not
  // release it.
  if (FAILED(server->get_Item(selector, port.Get())) || port.Type() != VT_DISPATCH) return nullptr;
  return static_cast<RASPort*>(static_cast<IRASPort*>(V_DISPATCH(port.Get())));  // the list keeps it alive
}

long Count(IRRASServer* server) {
  LONG count = -1;
  server->get_Count(&count);
  return count;
}

bool Connected(IRRASServer* server, long ports, const char* figure) {
  if (!server) return Problem("%s: no server object", figure), false;
  server->Connect();
  // Connect is judged by the number of ports it produced, not by its return value. Refresh must
  // return exactly S_OK, so another success code such as S_FALSE also fails the preparation.
  if (Count(server) != ports) return Problem("%s: Connect gave %ld ports, not %ld", figure, Count(server), ports), false;
  if (server->Refresh() != S_OK) return Problem("%s: Refresh failed", figure), false;
  return true;
}

// For example, 0.02 seconds over 10000 ports are 2 us per port, or 2000 ns with Nano.
double Micro(double seconds, long per) { return seconds * 1e6 / per; }
double Nano(double seconds, long per) { return seconds * 1e9 / per; }

// --- Figure 7 ----------------------------------------------------------------

// Committed private memory of the process, summed over its address space
// (Wine leaves the process counters' PrivateUsage unchanged).
SIZE_T PrivateBytes() {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION region;
  // Steps from region to region, starting at address zero, until VirtualQuery no longer fills a
  // whole record. Adding the region size to its base gives the next start; if that sum wraps
  // round, the check in the loop stops the walk from beginning again at the bottom.
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    if (static_cast<const char*>(region.BaseAddress) + region.RegionSize < at) break;  // wrapped
  }
  return total;
}

using TextGetter = HRESULT (STDMETHODCALLTYPE IRASPort::*)(BSTR*);

// Bytes a group of a port's texts takes packed in the module heap: one per
// character when every character of the group is below 256, else two.
long PackedBytes(RASPort& port, std::initializer_list<TextGetter> group) {
  long chars = 0;
  // Collects the bits of all characters with OR, so it stays below 0x100 exactly when no character
  // needs a second byte. Two texts of 4 characters each take 8 bytes together; a single character
  // 0x0416 in either of them makes it 16, because the group shares one width.
  WCHAR wide = 0;
  for (TextGetter getter : group) {
    orvantis::ScopedBstr text;
    (port.*getter)(text.Receive());
    chars += text.Length();
    for (UINT i = 0; i < text.Length(); ++i) wide |= text.Get()[i];
  }
  return wide < 0x100 ? chars : chars * long(sizeof(WCHAR));
}

// The identity texts, packed behind the port in its storage.
long IdentityBytes(RASPort& port) {
  return PackedBytes(port, {&IRASPort::get_Name, &IRASPort::get_MediaName, &IRASPort::get_DeviceName,
                            &IRASPort::get_DeviceType});
}

// The connection texts, packed in a block of their own.
long StatusBytes(RASPort& port) {
  return PackedBytes(port, {&IRASPort::get_Username, &IRASPort::get_Domain, &IRASPort::get_RemoteMachine,
                            &IRASPort::get_IP});
}

void MeasureMemory(long ports, Table& table) {
  if (!LoadConnectedPorts(ports)) return;
  ComPtr<IRRASServer> server = NewServer();
  // The starting values are read after the server object exists, so its own block is not charged
  // to the ports. The differences are computed before the texts are read below, since the getters
  // hand out BSTRs that would otherwise count towards the process memory.
  LONG blocks = orvantis::heap::LiveBlocks();
  LONG_PTR bytes = orvantis::heap::LiveBytes();
  SIZE_T privateBytes = PrivateBytes();
  if (!Connected(server.Get(), ports, "figure 7")) return;
  double heapBytes = double(orvantis::heap::LiveBytes() - bytes) / ports;
  double heapBlocks = double(orvantis::heap::LiveBlocks() - blocks) / ports;
  double processBytes = double(PrivateBytes() - privateBytes) / ports;
  long texts = 0;
  for (long n = 1; n <= ports; ++n)
    if (RASPort* port = PortAt(server.Get(), n)) texts += IdentityBytes(*port) + StatusBytes(*port);

  table.Add({7, "module heap bytes in use per port, after Connect and Refresh", ports, heapBytes, "bytes/port", -1, "",
             Target::Value(200)});
  table.Add({7, "module heap blocks per port", ports, heapBlocks, "blocks/port"});
  table.Add({7, "texts per port, packed in the module heap (identity and connection)", ports, double(texts) / ports,
             "bytes/port"});
  table.Add({7, "process private bytes per port", ports, processBytes, "bytes/port"});
}

// --- Figures 3 and 4 ---------------------------------------------------------

struct PerPort {
  double ours, raw;
  // The default of -1 means not measured. MeasureConnect leaves it so, and AddScaling then skips
  // the rows for a first refresh.
  double first = -1;  // Refresh only: the first after Connect, when every text is new
};

PerPort MeasureConnect(const Options& options, long ports) {
  auto seconds = MedianSeconds(options.Repeats(), {
      [&] {
        // Each round connects a new server, so no round finds ports left by an earlier one. The
        // time is taken before the count is checked and before the server is released, which keeps
        // both out of the figure. A wrong count makes the round 0 seconds, and a median of 0 keeps
        // the comparison out of the table.
        ComPtr<IRRASServer> server = NewServer();
        Stopwatch watch;
        server->Connect();
        double took = watch.Seconds();
        if (Count(server.Get()) != ports) {
          Problem("figure 3: Connect gave %ld ports, not %ld", Count(server.Get()), ports);
          return 0.0;
        }
        return took;
      },
      [&] { return RawConnect(); },
  });
  return {Micro(seconds[0], ports), Micro(seconds[1], ports)};
}

PerPort MeasureRefresh(const Options& options, long ports) {
  ComPtr<IRRASServer> server = NewServer();
  RawRefresh raw;
  if (!Connected(server.Get(), ports, "figure 4") || !raw.Open() || long(raw.ports.size()) != ports) {
    Problem("figure 4: no session for the raw queries");
    return {0, 0};
  }
  // The first contender refreshes a server that Connected has already refreshed, so its texts have
  // been read before. The third makes and connects a new server outside the timed part and times
  // just its first refresh. Their medians become ours, raw and first, in that order.
  auto seconds = MedianSeconds(options.Repeats(), {
      [&] {
        Stopwatch watch;
        server->Refresh();
        return watch.Seconds();
      },
      [&] { return raw.Run(); },
      [&] {
        ComPtr<IRRASServer> fresh = NewServer();
        fresh->Connect();
        Stopwatch watch;
        fresh->Refresh();
        return watch.Seconds();
      },
  });
  return {Micro(seconds[0], ports), Micro(seconds[1], ports), Micro(seconds[2], ports)};
}

// What Connect adds per port to the enumeration calls: its allocations,
// counted, and what one of each costs on its own.
void MeasureConnectPieces(const Options& options, long ports, Table& table) {
  if (!LoadConnectedPorts(ports)) return;
  ComPtr<IRRASServer> server = NewServer();
  LONG blocks = orvantis::heap::LiveBlocks();
  LONG_PTR bytes = orvantis::heap::LiveBytes();
  server->Connect();
  double blocksPerPort = double(orvantis::heap::LiveBlocks() - blocks) / ports;
  double bytesPerPort = double(orvantis::heap::LiveBytes() - bytes) / ports;
  long identityBytes = 0;
  for (long n = 1; n <= ports; ++n)
    if (RASPort* port = PortAt(server.Get(), n)) identityBytes += IdentityBytes(*port);
  // The server is released before the timing, so the blocks of its ports are no longer live when
  // the same number of blocks is allocated on its own.
  server.Reset();
  // Integer division rounds the average text size down: 328894 bytes over 10000 ports add 32 bytes
  // to the object size.
  size_t portBlockBytes = sizeof(RASPort) + identityBytes / ports;  // the average port's block

  std::vector<void*> made(ports);
  auto seconds = MedianSeconds(options.Repeats(), {
      [&] {
        Stopwatch watch;
        // The whole set is allocated before any block is freed, as Connect does when it builds up
        // its ports. Freeing each block at once would let the heap hand the same one out again and
        // again. The frees come after the watch is read.
        for (void*& block : made) block = orvantis::heap::Allocate(portBlockBytes);
        double took = watch.Seconds();
        for (void* block : made) orvantis::heap::Free(block);
        return took;
      },
      [&] {
        Stopwatch watch;
        // Eight characters are the length of the longest port name in a fixture of 10000 ports.
        for (void*& text : made) text = SysAllocStringLen(L"VPN10000", 8);
        double took = watch.Seconds();
        for (void* text : made) SysFreeString(static_cast<BSTR>(text));
        return took;
      },
  });
  table.Add({3, "Connect: module heap blocks made per port", ports, blocksPerPort, "blocks/port"});
  table.Add({3, "Connect: module heap bytes made per port (the port with its texts, the list)", ports, bytesPerPort,
             "bytes/port"});
  table.Add({3, "one module heap block of a port's size, allocated alone", ports, Nano(seconds[0], ports), "ns/block"});
  table.Add({3, "one port name as a BSTR, allocated alone", ports, Nano(seconds[1], ports), "ns/text"});
}

// What one comparison must meet at the largest size, as ratios to the raw
// calls; for Refresh, its first run after Connect as well (0: not measured).
struct Bounds {
  double againstRaw;
  double firstAgainstRaw = 0;
};
constexpr double kMostGrowth = 1.5;  // time per port at the largest size against the smallest

// Rows of one comparison against the raw calls at every size, and the growth
// of the time per port from the smallest size to the largest.
void AddScaling(int figure, const char* what, const char* raw, const std::vector<long>& sizes,
                const std::vector<PerPort>& results, Bounds bounds, Table& table) {
  // MeasurePortList calls this even when the figure was not asked for or a fixture failed to load.
  // The results are then empty or shorter than the sizes, and no rows are added.
  if (results.size() != sizes.size()) return;
  for (const PerPort& result : results)
    if (result.ours <= 0 || result.raw <= 0) return;  // not measured: said so already
  // Just the last size carries a target. With 100, 1000 and 10000 ports that is index 2; the other
  // rows show their ratio without one.
  auto atLargest = [&](size_t i, double bound) { return i + 1 == sizes.size() ? Target::Ratio(bound) : Target(); };
  for (size_t i = 0; i < sizes.size(); ++i) {
    table.Add({figure, what, sizes[i], results[i].ours, "us/port", results[i].ours / results[i].raw, raw,
               atLargest(i, bounds.againstRaw)});
    table.Add({figure, raw, sizes[i], results[i].raw, "us/port"});
  }
  const std::string first = std::string(what) + ", the first after Connect (every text new)";
  for (size_t i = 0; i < sizes.size(); ++i)
    if (results[i].first >= 0)
      table.Add({figure, first, sizes[i], results[i].first, "us/port", results[i].first / results[i].raw, raw,
                 atLargest(i, bounds.firstAgainstRaw)});
  // First and last stand for smallest and largest because the sizes are ascending. With 2.0 us per
  // port at 100 ports and 2.6 us at 10000, the growth row shows 1.3, to be held against
  // kMostGrowth.
  const PerPort& smallest = results.front();
  const PerPort& largest = results.back();
  std::string base = " at " + std::to_string(sizes.front()) + " ports";
  table.Add({figure, std::string(what) + ", growth of time per port", sizes.back(), largest.ours, "us/port",
             largest.ours / smallest.ours, what + base, Target::Ratio(kMostGrowth)});
  if (largest.first >= 0)
    table.Add({figure, first + ", growth of time per port", sizes.back(), largest.first, "us/port",
               largest.first / smallest.first, first + base, Target::Ratio(kMostGrowth)});
  table.Add({figure, std::string(raw) + ", growth of time per port", sizes.back(), largest.raw, "us/port",
             largest.raw / smallest.raw, raw + base});
}

// --- Figure 5 ----------------------------------------------------------------

void MeasureWalks(const Options& options, long ports, Table& table) {
  if (!LoadConnectedPorts(ports)) return;
  ComPtr<IRRASServer> server = NewServer();
  if (!Connected(server.Get(), ports, "figure 5")) return;
  // Both vectors are filled or sized before the timing starts, so neither their allocation nor
  // reading the names counts towards a walk.
  std::vector<VARIANT> block(ports);
  std::vector<orvantis::ScopedBstr> names(ports);
  for (long n = 1; n <= ports; ++n)
    if (RASPort* port = PortAt(server.Get(), n)) port->get_Name(names[n - 1].Receive());
  long found = 0;

  auto seconds = MedianSeconds(options.Repeats(), {
      [&] {
        Stopwatch watch;
        ComPtr<IEnumVARIANT> enumerator = NewEnum(server.Get());
        VARIANT port;
        ULONG fetched = 0;
        while (enumerator && enumerator->Next(1, &port, &fetched) == S_OK) VariantClear(&port);
        return watch.Seconds();
      },
      [&] {
        Stopwatch watch;
        ComPtr<IEnumVARIANT> enumerator = NewEnum(server.Get());
        ULONG fetched = 0;
        if (enumerator) enumerator->Next(ports, block.data(), &fetched);
        // Clears just the entries that Next reported as filled; the rest hold no port. Releasing
        // the ports is part of the timed work here, as it is in the walk with Next(1), so the two
        // can be compared.
        for (ULONG i = 0; i < fetched; ++i) VariantClear(&block[i]);
        if (long(fetched) != ports) Problem("figure 5: Next(n) gave %lu ports", fetched);
        return watch.Seconds();
      },
      [&] {
        Stopwatch watch;
        VARIANT selector;
        V_VT(&selector) = VT_I4;
        // Reset in every round, so the check after the timing sees the count of the last round and
        // not a sum over the repeats.
        found = 0;
        for (long n = 1; n <= ports; ++n) {
          V_I4(&selector) = n;
          found += InvokeItem(server.Get(), selector);
        }
        return watch.Seconds();
      },
  });
  if (found != ports) Problem("figure 5: Item(i) found %ld of %ld ports", found, ports);
  // Uses the smaller repeat count because the work grows with the square of the ports: finding
  // each of 10000 names by comparing from the front takes about 50 million comparisons.
  auto byName = MedianSeconds(options.SlowRepeats(), {[&] {
    Stopwatch watch;
    VARIANT selector;
    V_VT(&selector) = VT_BSTR;
    found = 0;
    for (const orvantis::ScopedBstr& name : names) {
      // The selector borrows the text and is never cleared, so the names remain owned by the
      // vector and can be used again in the next round.
      V_BSTR(&selector) = name.Get();
      found += InvokeItem(server.Get(), selector);
    }
    return watch.Seconds();
  }});
  if (found != ports) Problem("figure 5: Item(name) found %ld of %ld ports", found, ports);

  // The comparison each lookup makes with every port it passes, on its own.
  auto compare = NanosecondsPerCall(options.Repeats(), options.RunSeconds(), {Loop([&](long i) {
    // Compares names half a list apart, so a pair holds two different names: with 10000 ports, the
    // first name meets the 5001st. The check of found is already done, so adding to it here does
    // no harm.
    found += lstrcmpiW(names[i % ports].Get(), names[(i + ports / 2) % ports].Get()) == 0;
  })});

  double perLookup = Micro(byName[0], ports);
  // Finding the port at position k takes k comparisons, which averages (n + 1) / 2 over all names.
  // For 1000 ports that is 500.5, so a lookup of 50 us comes to about 99.9 ns per port compared.
  double scanned = (ports + 1) / 2.0;  // ports compared by an average lookup
  table.Add({5, "_NewEnum, Next(1) per port", ports, Nano(seconds[0], ports), "ns/port"});
  table.Add({5, "_NewEnum, one Next(n)", ports, Nano(seconds[1], ports), "ns/port", seconds[1] / seconds[0],
             "Next(1) per port"});
  table.Add({5, "Item(i) through Invoke, every i", ports, Nano(seconds[2], ports), "ns/port", seconds[2] / seconds[0],
             "Next(1) per port"});
  table.Add({5, "Item(name) through Invoke, every name: per lookup", ports, perLookup, "us/lookup"});
  table.Add({5, "Item(name): per port compared in a lookup", ports, perLookup * 1000 / scanned, "ns/port",
             perLookup * 1000 / scanned / compare[0], "lstrcmpiW alone"});
  table.Add({5, "lstrcmpiW of two port names, alone", 0, compare[0], "ns/call"});
}

}  // namespace

void MeasurePortList(const Options& options, Table& table) {
  const std::vector<long> sizes = options.PortCounts();
  // Runs before the other figures of this function, whose freed memory could stay with the process
  // and hide part of the growth in private bytes.
  if (options.Wants(7)) MeasureMemory(options.LargestPorts(), table);
  std::vector<PerPort> connects, refreshes;
  for (long ports : sizes) {
    // One loaded fixture serves both figures at a size. The load is skipped when neither is
    // wanted, and a failed load ends the loop, which leaves the results too short for AddScaling
    // to use.
    if (!(options.Wants(3) || options.Wants(4)) || !LoadConnectedPorts(ports)) break;
    if (options.Wants(3)) connects.push_back(MeasureConnect(options, ports));
    if (options.Wants(4)) refreshes.push_back(MeasureRefresh(options, ports));
  }
  AddScaling(3, "Connect", "raw enumeration calls", sizes, connects, {1.3}, table);
  if (options.Wants(3)) MeasureConnectPieces(options, options.LargestPorts(), table);
  AddScaling(4, "Refresh", "raw four queries per port", sizes, refreshes, {1.1, 1.2}, table);
  if (options.Wants(5)) MeasureWalks(options, options.LargestPorts(), table);
}

}  // namespace bench
