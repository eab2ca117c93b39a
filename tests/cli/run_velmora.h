// Runs the built velmora command for the command-line tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CommandRun {
  int status = -1;
  std::string out;  // standard output, and standard error unless dropped
};

enum class StandardError { kFolded, kDropped };

// Standard error is folded into the output by default so the messages can be
// checked; dropping it leaves exactly what the command printed as its result.
// environment is put before the command ("NAME=value ...").
inline CommandRun Velmora(const std::string& args,
                          StandardError errors = StandardError::kFolded,
                          const std::string& environment = "") {
  const std::string command = (environment.empty() ? "" : environment + " ") +
                              std::string(VELM_BINARY_DIR) + "/cli/velmora " + args +
                              (errors == StandardError::kFolded ? " 2>&1" : " 2>/dev/null");
  CommandRun run;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  const int raw = pclose(p);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}
