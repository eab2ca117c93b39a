// The independent compound-file reader the tests check written files with:
// Python's olefile package.
#pragma once

#include <string>

namespace testsupport {

// A Python interpreter that can import olefile (the system's own first), or
// empty when there is none.
std::string PythonWithOlefile();

}  // namespace testsupport
