// Runs a program with arguments (no shell: nothing is quoted or expanded)
// and collects its output and exit status.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

enum class ErrorOutput {
  kSeparate,  // standard error collected on its own
  kFolded,    // standard error into the same text as standard output
  kDropped,   // standard error thrown away
};

struct RunOptions {
  ErrorOutput errors = ErrorOutput::kSeparate;
  // Added to (or replacing in) the environment the program inherits.
  std::vector<std::pair<std::string, std::string>> environment;
  // The program's working folder; empty: this process's.
  std::string folder;
};

struct ProgramRun {
  bool started = false;  // false: the program could not be run at all
  int status = -1;       // exit status; -1 when it did not exit normally
  std::string out;       // standard output (and standard error when folded)
  std::string err;       // standard error when separate
};

// command[0] is a path or a name looked up in PATH.
ProgramRun RunProgram(const std::vector<std::string>& command, const RunOptions& options = {});

// Whether a tool can be run and exits with 0, e.g. {"ffmpeg", "-version"}.
bool ToolWorks(const std::vector<std::string>& command);

// Text with Windows' CR LF line ends (console programs write text mode
// there) as LF lines; other text unchanged.
std::string UnixLines(std::string text);

}  // namespace testsupport
