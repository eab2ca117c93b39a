// UTF-8 and UTF-16 for the Windows calls of the test support: the platform
// layer's own conversions.
#pragma once
#if defined(_WIN32)

#include <string>

#include "util/platform_windows_wide.h"

namespace testsupport {

using velm::platform::windows::Narrow;
using velm::platform::windows::Wide;

}  // namespace testsupport

#endif
