// The fixture served when ORVANTIS_SIM_FIXTURE names none: the demo's ports.
#pragma once

namespace sim {

extern const char kDefaultFixture[];

}  // namespace sim
