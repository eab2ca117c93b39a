// Progress of a long media operation, reported in bytes written.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace velm {

// Called now and then with the bytes done and the bytes expected in all
// (total may be a close estimate; done never passes it).
using TranscodeProgress = std::function<void(uint64_t done, uint64_t total)>;

// A progress callback may throw this to stop the operation: it unwinds like
// any failure, so the temporary file is removed and nothing is moved into
// place.
struct Cancelled : std::runtime_error {
  Cancelled() : std::runtime_error("cancelled") {}
};

}  // namespace velm
