// The version of the application that wrote an AAF file, as a user reads it.
#pragma once

#include <string>

#include "aaf/aaf_reader.h"

namespace velm {
namespace aafimport {

// The identification's version text; when that is missing or a placeholder
// ("Unknown version"), the numeric version (trailing zero parts dropped, and
// left out when the product name already carries it) with its release type
// when that says something (beta, debug, patched, private build).
std::string ProductVersionText(const AafReader& reader, AafReader::Object identification,
                               const std::string& productName);

}  // namespace aafimport
}  // namespace velm
