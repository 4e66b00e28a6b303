#pragma once
// Setting the modification time of a file or folder, for tests that need a
// known one.
#include <cstdint>
#include <string>

namespace brixom::test {

// Sets the modification (and access) time to `seconds` since the Unix epoch.
bool setModTime(const std::string& path, std::int64_t seconds);

}  // namespace brixom::test
