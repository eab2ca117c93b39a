// Warnings of an export: counted by message like every report's warnings.
#pragma once

#include "util/counted_warnings.h"

namespace velm {

using ExportWarnings = CountedWarnings;

}  // namespace velm
