// Facts about the test process itself.
#pragma once

#include <cstdint>

namespace testsupport {

int ProcessId();

// How much memory this process has used at most, for checks that a copy
// goes through a buffer rather than memory the size of the file: the peak
// resident set (POSIX) or peak working set (Windows) in KiB; -1 when
// unknown.
int64_t PeakResidentKiB();

}  // namespace testsupport
