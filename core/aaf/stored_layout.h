// Names of the storages and streams that hold AAF property values.
#pragma once

#include <cstdint>
#include <string>

namespace velm {

// name + "-" + the local identification in hex, with the middle of a long
// name cut out so that the result stays below limit characters.
std::string Mangle(const std::string& name, uint16_t pid, int limit);

}  // namespace velm
