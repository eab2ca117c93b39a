#include "support/run_program.h"

namespace testsupport {

bool ToolWorks(const std::vector<std::string>& command) {
  RunOptions options;
  options.errors = ErrorOutput::kDropped;
  const ProgramRun run = RunProgram(command, options);
  return run.started && run.status == 0;
}

std::string UnixLines(std::string text) {
  size_t to = 0;
  for (size_t from = 0; from < text.size(); ++from) {
    if (text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n') continue;
    text[to++] = text[from];
  }
  text.resize(to);
  return text;
}

}  // namespace testsupport
