#pragma once
// The system libraries the game links beside SDL3: what the SDK's sources for this platform
// call (the SDK is laid out for the platform the launcher runs on).
#include <string>
#include <vector>

namespace launcher {

// Link options, one library each.
std::vector<std::string> game_system_libraries();

}  // namespace launcher
