#if !defined(_WIN32)

#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// A pipe's two ends, closed when they go out of scope.
struct Pipe {
  int fds[2] = {-1, -1};
  bool Open() {
    if (::pipe(fds) != 0) return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
  }
  void Close(int end) {
    if (fds[end] >= 0) ::close(fds[end]);
    fds[end] = -1;
  }
  ~Pipe() {
    Close(0);
    Close(1);
  }
};

std::string ReadToEnd(int fd) {
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0)
      text.append(buf, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;
  }
  return text;
}

// This process's environment with the given variables set.
std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& change : changes) replaced = replaced || entry.rfind(change.first + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) env.push_back(name + "=" + value);
  return env;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& command, const RunOptions& options) {
  ProgramRun run;
  if (command.empty()) return run;
  Pipe out, err, failed;
  if (!out.Open() || !err.Open() || !failed.Open()) return run;
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Made before the fork: the child of a threaded process may not allocate.
  std::vector<std::string> envText = EnvironmentWith(options.environment);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out.fds[1], STDOUT_FILENO);
    switch (options.errors) {
      case ErrorOutput::kSeparate: ::dup2(err.fds[1], STDERR_FILENO); break;
      case ErrorOutput::kFolded: ::dup2(out.fds[1], STDERR_FILENO); break;
      case ErrorOutput::kDropped: ::dup2(null, STDERR_FILENO); break;
    }
    environ = envp.data();  // execvp searches PATH and passes environ on
    if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) {
      const char c = 'x';
      (void)!::write(failed.fds[1], &c, 1);
      ::_exit(127);
    }
    ::execvp(argv[0], argv.data());
    const char c = 'x';
    (void)!::write(failed.fds[1], &c, 1);
    ::_exit(127);
  }
  out.Close(1);
  err.Close(1);
  failed.Close(1);
  // Both pipes at once: a program that fills one while the other is read
  // would wait forever.
  std::string errText;
  std::thread errReader([&] { errText = ReadToEnd(err.fds[0]); });
  run.out = ReadToEnd(out.fds[0]);
  errReader.join();
  run.err = std::move(errText);
  const bool execFailed = !ReadToEnd(failed.fds[0]).empty();
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  run.started = !execFailed;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

}  // namespace testsupport

#endif
