// Ten thousand ports: connect, refresh and enumerate all of them, and the
// module heap each port record costs (its identity texts included; the status
// texts live in the system's string heap and are not counted).
#include <cstdio>

#include "PortsTest.h"

namespace orvantis::testing {
namespace {

constexpr LONG kPorts = 10000;
// Pointers, handles and VARIANTs are twice as wide on 64-bit Windows.
constexpr LONG kMostBytesPerPort = sizeof(void*) == 8 ? 300 : 200;

using ScaleTest = PortsTest;

TEST_F(ScaleTest, TenThousandPortsConnectRefreshAndEnumerateInLittleMemory) {
  Load("server local\n"
       "ports VPN 10000 media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn condition=5 speed=10000\n"
       "  connection user=u domain=D remote=R duration=1 ip=10.0.0.1 in=1 out=2\n");
  SimEnableLog(FALSE);
  LONG_PTR before = heap::LiveBytes();
  ASSERT_EQ(S_OK, server_->Connect());
  LONG_PTR afterConnect = heap::LiveBytes();
  ASSERT_EQ(kPorts, Count());
  ASSERT_EQ(S_OK, server_->Refresh());
  LONG_PTR afterRefresh = heap::LiveBytes();
  SimEnableLog(TRUE);

  LONG_PTR perPortConnect = (afterConnect - before) / kPorts;
  LONG_PTR perPortRefresh = (afterRefresh - before) / kPorts;
  std::printf("module heap per port: %ld bytes after Connect, %ld after Refresh\n",
              static_cast<long>(perPortConnect), static_cast<long>(perPortRefresh));
  EXPECT_GE(kMostBytesPerPort, perPortConnect);
  EXPECT_GE(kMostBytesPerPort, perPortRefresh);

  EXPECT_EQ(L"Not connected", Read(Port(kPorts).Get(), &IRASPort::get_Username));
  EXPECT_EQ(L"u", Read(Port(kPorts - 1).Get(), &IRASPort::get_Username));
  ScopedVariant last;
  server_->get_Item(Selector::Name(L"vpn10000").Get(), last.Receive());
  EXPECT_EQ(VT_DISPATCH, last.Type());

  ComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, server_->get__NewEnum(unknown.Receive()));
  ComPtr<IEnumVARIANT> enumerator;
  unknown.As(&enumerator);
  LONG enumerated = 0;
  VARIANT batch[64];
  ULONG fetched = 0;
  while (enumerator->Next(64, batch, &fetched), fetched > 0) {
    enumerated += static_cast<LONG>(fetched);
    for (ULONG i = 0; i < fetched; ++i) VariantClear(&batch[i]);
  }
  EXPECT_EQ(kPorts, enumerated);
}

}  // namespace
}  // namespace orvantis::testing
