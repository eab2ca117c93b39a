#if defined(_WIN32)

#include "support/child_process.h"

namespace testsupport {

const char kNoForkedChild[] =
    "Windows has no fork() to run a step in a child with its own limits, and no per-process "
    "file-size limit";
const char kNoOrdinaryUser[] = "cannot run as an ordinary user";

bool CanFork() { return false; }

std::string RunInForkedChild(const std::function<std::string()>&,
                             const std::function<std::string()>&) {
  return kNoForkedChild;
}

std::string LimitFileSize(uint64_t) { return kNoForkedChild; }

std::string BecomeOrdinaryUser() { return kNoForkedChild; }

}  // namespace testsupport

#endif
