#if !defined(_WIN32)

#include "support/child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

const char kNoForkedChild[] = "no forked child processes on this system";
const char kNoOrdinaryUser[] = "cannot run as an ordinary user";

bool CanFork() { return true; }

std::string RunInForkedChild(const std::function<std::string()>& prepare,
                             const std::function<std::string()>& step) {
  int fds[2];
  if (::pipe(fds) != 0) return "child failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string text = prepare();
    if (text.empty()) text = step();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "child failed";
  return text;
}

std::string LimitFileSize(uint64_t limitBytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlim_t value = limitBytes == 0 ? RLIM_INFINITY : static_cast<rlim_t>(limitBytes);
  rlimit limit{value, value};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? std::string() : "setrlimit failed";
}

std::string BecomeOrdinaryUser() {
  if (::geteuid() != 0) return std::string();
  const gid_t nobodyGroup = 65534;
  const uid_t nobody = 65534;
  if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
    return kNoOrdinaryUser;
  return std::string();
}

}  // namespace testsupport

#endif
