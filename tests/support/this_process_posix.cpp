#if !defined(_WIN32)

#include "support/this_process.h"

#include <sys/resource.h>

namespace testsupport {

bool OnWindows() { return false; }

int64_t PeakResidentKiB() {
  struct rusage usage;
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return -1;
#if defined(__APPLE__)
  return usage.ru_maxrss / 1024;  // bytes there
#else
  return usage.ru_maxrss;
#endif
}

}  // namespace testsupport

#endif
