// Simulated servers of a given size: every port carries a connection, so
// that a refresh asks all four questions of each port.
#pragma once

#include <string>

namespace bench {

// Fixture text (sim/README.md) of a local server with `ports` ports.
std::string ConnectedPortsFixture(long ports);

// Loads that fixture into the simulator of this process, with its call log off.
bool LoadConnectedPorts(long ports);

}  // namespace bench
