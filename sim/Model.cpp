/*
 * Keeps one constant table with a row for each administration call: its exported name, what a
 * fault or delay on it may name, and whether it can fail.
 */
#include "sim/Model.h"

namespace sim {

namespace {

// In the order of enum class Call.
const CallInfo kCalls[kCallCount] = {
  {"MprAdminServerConnect",     true,  false, false, true},
  {"MprAdminServerDisconnect",  true,  false, false, false},
  {"MprAdminPortEnum",          true,  true,  true,  true},
  {"MprAdminPortGetInfo",       true,  true,  true,  true},
  {"MprAdminConnectionGetInfo", true,  true,  true,  true},
  {"MprAdminPortDisconnect",    true,  true,  false, true},
  {"MprAdminPortReset",         true,  true,  false, true},
  {"MprAdminBufferFree",        false, false, false, true},
};

}  // namespace

// The enumerator's value is the row index and is not checked.
const CallInfo& Info(Call call) { return kCalls[static_cast<std::size_t>(call)]; }

}  // namespace sim
