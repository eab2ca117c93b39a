// Runs the built velmora command for the command-line tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "util/files.h"

struct CommandRun {
  int status = -1;
  std::string out;  // standard output, and standard error unless dropped
};

enum class StandardError { kFolded, kDropped };

inline bool VelmoraBuilt() { return velm::FileExists(VELMORA_PATH); }

// Standard error is folded into the output by default so the messages can be
// checked; dropping it leaves exactly what the command printed as its result.
// environment is added to what the command inherits. Lines end in "\n"
// whatever the system writes (CR LF on Windows consoles).
inline CommandRun Velmora(const std::vector<std::string>& args,
                          StandardError errors = StandardError::kFolded,
                          const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  std::vector<std::string> command = {VELMORA_PATH};
  command.insert(command.end(), args.begin(), args.end());
  testsupport::RunOptions options;
  options.errors = errors == StandardError::kFolded ? testsupport::ErrorOutput::kFolded
                                                    : testsupport::ErrorOutput::kDropped;
  options.environment = environment;
  const testsupport::ProgramRun run = testsupport::RunProgram(command, options);
  return {run.status, testsupport::UnixLines(run.out)};
}
