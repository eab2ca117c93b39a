// Facts about the test process itself.
#pragma once

#include <cstdint>

namespace testsupport {

// Whether this is the Windows build (the system, not the tests, decides
// what a few tests can do).
bool OnWindows();

// How much memory this process has used at most, for checks that a copy
// goes through a buffer rather than memory the size of the file: the peak
// resident set (POSIX) or peak working set (Windows) in KiB; -1 when
// unknown.
int64_t PeakResidentKiB();

}  // namespace testsupport
