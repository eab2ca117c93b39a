// Running a program with its standard error on a terminal, to see what a
// user at a terminal sees.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct TerminalRun {
  bool ran = false;
  std::string whyNot;  // when it did not run
  int status = -1;
  std::string shown;   // what the terminal showed
};

// Standard error on a new pseudo-terminal, standard output thrown away.
// POSIX only: a Windows console cannot be read back by the program that
// made it, so there ran is false and whyNot says so.
TerminalRun RunWithErrorsOnTerminal(const std::vector<std::string>& command);

}  // namespace testsupport
