#include "sim/DefaultFixture.h"

namespace sim {

// The local server: VPN ports of both kinds, a modem and an ISDN channel, some
// with a caller, some idle, in different conditions. RAS02: a small branch server.
const char kDefaultFixture[] = R"fixture(
server local
port VPN1-0 media=PPTP device="WAN Miniport (PPTP)" type=vpn condition=5 speed=10000000 calls=37
  connection user=mhalvorsen domain=KESTREL remote=KST-LT-0412 duration=1824 ip=10.40.1.21 in=4821133 out=12904431
port VPN1-1 media=PPTP device="WAN Miniport (PPTP)" type=vpn condition=3 speed=10000000 calls=12
port VPN2-0 media=L2TP device="WAN Miniport (L2TP)" type=vpn condition=5 speed=10000000 calls=58
  connection user=jokafor domain=KESTREL remote=KST-DT-1187 duration=7415 ip=10.40.1.22 in=91440027 out=155227109
port VPN2-1 media=L2TP device="WAN Miniport (L2TP)" type=vpn condition=4 speed=10000000 calls=3
  connection user=lbrandt domain=KESTREL-LAB remote=LAB-BENCH-03 duration=12 ip=10.40.1.23 in=2210 out=1874
port COM1 media=rastapi device="Standard 56000 bps V92 Modem" type=modem condition=1 speed=56000 calls=9
port ISDN1-1 media=rastapi device="ISDN Channel - Fennick TA-128" type=isdn condition=5 speed=64000 calls=141
  connection user=svc-tillpoint domain=KESTREL remote=SHOP-POS-07 duration=36215 ip=10.40.1.30 in=1530882 out=620417

server RAS02
port VPN1-0 media=PPTP device="WAN Miniport (PPTP)" type=vpn condition=5 speed=10000000 calls=6
  connection user=rdesai domain=KESTREL remote=KST-LT-0933 duration=960 ip=10.52.0.14 in=334019 out=1202577
port COM2 media=rastapi device="Standard 33600 bps Modem" type=modem condition=3 speed=33600 calls=0
)fixture";

}  // namespace sim
