// placeholder
#pragma once
namespace orvantis { struct PortList {}; }
