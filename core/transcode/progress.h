// Progress of a long media operation, reported in bytes written.
#pragma once

#include <cstdint>
#include <functional>

namespace velm {

// Called now and then with the bytes done and the bytes expected in all
// (total may be a close estimate; done never passes it).
using TranscodeProgress = std::function<void(uint64_t done, uint64_t total)>;

}  // namespace velm
