#if defined(_WIN32)

#include "support/terminal.h"

namespace testsupport {

TerminalRun RunWithErrorsOnTerminal(const std::vector<std::string>&) {
  TerminalRun run;
  run.whyNot = "a Windows console cannot be read back by the test that would make it";
  return run;
}

}  // namespace testsupport

#endif
