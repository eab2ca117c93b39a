#include "support/olefile.h"

#include "support/run_program.h"

namespace testsupport {

std::string PythonWithOlefile() {
  // The system's interpreter before any other on PATH: that is where the
  // distribution's python3-olefile goes.
  for (const char* python : {"/usr/bin/python3", "python3", "python"})
    if (ToolWorks({python, "-c", "import olefile"})) return python;
  return std::string();
}

}  // namespace testsupport
