#if defined(_WIN32)

#include "support/this_process.h"

#include <windows.h>
#include <psapi.h>

namespace testsupport {

bool OnWindows() { return true; }

int64_t PeakResidentKiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<int64_t>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace testsupport

#endif
