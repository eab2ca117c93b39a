// The one number format written into RPP and project XML text, and the one
// number syntax read from them. Both use the C locale whatever the process
// locale is.
#pragma once

#include <string>

namespace velm {

// Shortest text that reads back to exactly x; whole numbers below 1e15 have no
// decimal point; non-finite values are written as 0.
std::string FormatDouble(double x);

// Reads a number prefix (leading blanks, tabs and '+' skipped); false for null,
// empty, non-numeric text and range errors, leaving out unchanged.
bool ParseDouble(const char* s, double& out);

}  // namespace velm
