// An AAF file for the extension's import tests (import_test.cpp).
#pragma once

#include <string>

// Two top-level compositions that both play audio: "Rough" (one clip) and
// "Final" (two clips), the file's media missing. Written into folder; the
// path, or empty when it could not be written.
std::string TwoCompositions(const std::string& folder);
