#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace brixom::app {

// The one address the program serves, fixed.
inline constexpr const char* listenHost = "127.0.0.1";
inline constexpr std::uint16_t listenPort = 3899;

// Start-up and the main loop; returns the exit status when start-up ends
// normally (fatal failures end the process themselves with status 1).
int run(std::vector<std::string> args);

}  // namespace brixom::app
