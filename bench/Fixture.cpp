/*
 * Generates the text of a server whose ports all carry connections, and loads it into the
 * simulator; a refused line is reported through Problem and makes the load return false.
 */
#include "Fixture.h"

#include "Environment.h"
#include "sim/SimControl.h"

namespace bench {

std::string ConnectedPortsFixture(long ports) {
  std::string text = "server local\n";
  for (long n = 1; n <= ports; ++n) {
    std::string id = std::to_string(n);
    // Splits n into the lower three bytes of the address, so that ports get different ones: port
    // 300 gets 10.0.1.44.
    std::string ip = "10." + std::to_string(n / 65536) + "." + std::to_string(n / 256 % 256) + "." +
                     std::to_string(n % 256);
    text += "port VPN" + id + " media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn condition=5 speed=10000000\n";
    text += "  connection user=user" + id + " domain=KESTREL remote=HOST-" + id + " duration=" + id +
            " ip=" + ip + " in=" + std::to_string(n * 1000) + " out=" + std::to_string(n * 3000) + "\n";
  }
  return text;
}

bool LoadConnectedPorts(long ports) {
  SimEnableLog(FALSE);
  int badLine = SimLoadFixture(ConnectedPortsFixture(ports).c_str());
  SimEnableLog(FALSE);
  if (badLine) Problem("the simulator refused line %d of the generated fixture", badLine);
  return badLine == 0;
}

}  // namespace bench
