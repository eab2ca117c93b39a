// Large test files that cost no disk: a file grown to its size with zeros,
// sparse where the file system can (a single byte written at its end).
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// Grows the file at path (created when missing) to size bytes; what it held
// stays. False when it cannot be written.
bool GrowFile(const std::string& path, uint64_t size);

}  // namespace testsupport
