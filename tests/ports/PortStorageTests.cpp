// Port storage: the ports of one enumeration share slabs, and a slab goes back
// to the module heap exactly when its builder and the last of its ports are
// gone, in whatever order they go.
#include <cwchar>
#include <string>
#include <vector>

#include "PortsTest.h"

namespace orvantis::testing {
namespace {

// Counts the module heap's live blocks while ports are made through a PortSlabBuilder and released
// again. Records from RecordNamed go to RASPort::FromRecord together with the builder, and Adopt
// takes over the reference, so a Reset lets go of the port. Each check compares against a count
// taken before the builder exists. Ending the builder's scope early separates its hold on a slab
// from the ports' hold.
RAS_PORT_0 RecordNamed(const std::wstring& name) {
  RAS_PORT_0 record;
  // Also ends the names: wcsncpy adds no null to a text that fills its limit, so the last,
  // unwritten character must already be zero.
  memset(&record, 0, sizeof record);
  wcsncpy(record.wszPortName, name.c_str(), ARRAYSIZE(record.wszPortName) - 1);
  wcsncpy(record.wszDeviceName, L"WAN Miniport (PPTP)", ARRAYSIZE(record.wszDeviceName) - 1);
  return record;
}

using PortStorageTest = PortsTest;

TEST_F(PortStorageTest, ASlabLivesUntilItsBuilderAndItsLastPortAreGone) {
  const LONG blocks = heap::LiveBlocks();
  ComPtr<RASPort> first, second, third;
  {
    PortSlabBuilder slabs;
    first = ComPtr<RASPort>::Adopt(RASPort::FromRecord(RecordNamed(L"VPN1"), slabs));
    second = ComPtr<RASPort>::Adopt(RASPort::FromRecord(RecordNamed(L"VPN2"), slabs));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(blocks + 1, heap::LiveBlocks()) << "two ports in one slab";
    first.Reset();
    EXPECT_EQ(blocks + 1, heap::LiveBlocks()) << "the builder still fills the slab";
    third = ComPtr<RASPort>::Adopt(RASPort::FromRecord(RecordNamed(L"VPN3"), slabs));
    ASSERT_TRUE(third);
  }
  EXPECT_EQ(blocks + 1, heap::LiveBlocks()) << "the builder is gone, two ports live";
  // VPN1's lock went with its Reset, which leaves the server, VPN2 and VPN3.
  EXPECT_EQ(3, ServerModule::LockCount()) << "the server and two ports";
  third.Reset();
  EXPECT_EQ(blocks + 1, heap::LiveBlocks()) << "one port lives";
  EXPECT_EQ(L"VPN2", Read(second.Get(), &IRASPort::get_Name));
  second.Reset();
  EXPECT_EQ(blocks, heap::LiveBlocks()) << "the last port is gone";
}

enum Order { kFirstToLast, kLastToFirst, kOddsThenEvens };

// Gives each index from 0 to count - 1 once. For a count of 5, kLastToFirst gives 4 3 2 1 0 and
// kOddsThenEvens gives 1 3 0 2 4, which leaves gaps between live neighbours.
std::vector<size_t> ReleaseOrder(Order order, size_t count) {
  std::vector<size_t> positions;
  if (order == kOddsThenEvens) {
    for (size_t i = 1; i < count; i += 2) positions.push_back(i);
    for (size_t i = 0; i < count; i += 2) positions.push_back(i);
  } else {
    for (size_t i = 0; i < count; ++i) positions.push_back(order == kLastToFirst ? count - 1 - i : i);
  }
  return positions;
}

TEST_F(PortStorageTest, PortsOverManySlabsGoBackInAnyOrder) {
  const LONG blocks = heap::LiveBlocks();
  for (Order order : {kFirstToLast, kLastToFirst, kOddsThenEvens}) {
    std::vector<ComPtr<RASPort>> ports;
    {
      PortSlabBuilder slabs;
      for (int n = 1; n <= 200; ++n)
        ports.push_back(ComPtr<RASPort>::Adopt(RASPort::FromRecord(RecordNamed(L"VPN" + std::to_wstring(n)), slabs)));
    }
    EXPECT_LT(blocks + 1, heap::LiveBlocks()) << "order " << order << ": 200 ports fill several slabs";
    EXPECT_GT(blocks + 200, heap::LiveBlocks()) << "order " << order << ": slabs are shared";
    const std::vector<size_t> positions = ReleaseOrder(order, ports.size());
    // The names are read once, at k = 100 of 200 and before that step's release, when half the
    // ports are gone. Position 0 holds VPN1, hence the + 1.
    for (size_t k = 0; k < positions.size(); ++k) {
      // Every port not yet released still reads its own name.
      if (k == positions.size() / 2)
        for (size_t j = k; j < positions.size(); ++j)
          ASSERT_EQ(L"VPN" + std::to_wstring(positions[j] + 1), Read(ports[positions[j]].Get(), &IRASPort::get_Name))
              << "order " << order;
      ports[positions[k]].Reset();
    }
    EXPECT_EQ(blocks, heap::LiveBlocks()) << "order " << order << ": every slab given back";
  }
}

TEST_F(PortStorageTest, StorageTooLargeForASlabGetsABlockOfItsOwn) {
  const LONG blocks = heap::LiveBlocks();
  PortSlabBuilder slabs;
  void* small = slabs.Allocate(64);
  void* large = slabs.Allocate(64 * 1024);
  ASSERT_TRUE(small && large);
  EXPECT_EQ(blocks + 2, heap::LiveBlocks()) << "the slab and the large block";
  memset(large, 0xAB, 64 * 1024);
  FreePortStorage(large);
  EXPECT_EQ(blocks + 1, heap::LiveBlocks()) << "the slab alone";
  // The builder still holds the slab here and lets it go at the end of the test; TearDown then
  // compares the block count.
  FreePortStorage(small);
}

}  // namespace
}  // namespace orvantis::testing
