#include "sim/Model.h"

namespace sim {

namespace {

// In the order of enum class Call.
const CallInfo kCalls[kCallCount] = {
  {"MprAdminServerConnect",     false, false, true},
  {"MprAdminServerDisconnect",  false, false, false},
  {"MprAdminPortEnum",          true,  true,  true},
  {"MprAdminPortGetInfo",       true,  true,  true},
  {"MprAdminConnectionGetInfo", true,  true,  true},
  {"MprAdminPortDisconnect",    true,  false, true},
  {"MprAdminPortReset",         true,  false, true},
  {"MprAdminBufferFree",        false, false, true},
};

}  // namespace

const CallInfo& Info(Call call) { return kCalls[static_cast<std::size_t>(call)]; }

}  // namespace sim
