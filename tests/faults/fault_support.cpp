#include "fault_support.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "util/files.h"
#include "util/paths.h"

namespace faults {
namespace {

void RemoveTree(const std::string& path) {
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (velm::ListDirectory(path, names, isFolder)) {
    ::chmod(path.c_str(), 0755);
    for (size_t i = 0; i < names.size(); ++i) RemoveTree(velm::JoinPath(path, names[i]));
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

ScratchDir::ScratchDir(const std::string& name)
    : path(velm::JoinPath(velm::TempDirectory(),
                          "velm-faults-" + std::to_string(::getpid()) + "-" + name)) {
  RemoveTree(path);
  velm::CreateDirectories(path);
}

ScratchDir::~ScratchDir() { RemoveTree(path); }

std::string ScratchDir::File(const std::string& name) const { return velm::JoinPath(path, name); }

std::vector<uint8_t> WavBytes(uint32_t frames) {
  std::vector<uint8_t> b;
  const uint32_t data = frames * 2;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put(b, 36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(b, 16, 4); Put(b, 1, 2); Put(b, 1, 2); Put(b, 48000, 4); Put(b, 96000, 4);
  Put(b, 2, 2); Put(b, 16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put(b, data, 4);
  for (uint32_t i = 0; i < frames; ++i) Put(b, (i * 331) & 0xFFFF, 2);
  return b;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  velm::FilePtr f(velm::OpenFile(path, "wb"));
  return f && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  velm::ReadFileBytes(path, bytes);
  return bytes;
}

namespace {

// Forks, runs prepare then (when prepare gave no text) step in the child, and
// returns the child's text through a pipe.
std::string RunInChild(const std::function<std::string()>& prepare,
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
      ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "child failed";
  return text;
}

}  // namespace

std::string RunWithFileSizeLimit(uint64_t limitBytes, const std::function<std::string()>& step) {
  return RunInChild(
      [limitBytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{limitBytes, limitBytes};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? std::string() : "setrlimit failed";
      },
      step);
}

const char kNoOrdinaryUser[] = "cannot run as an ordinary user";

std::string RunAsOrdinaryUser(const std::function<std::string()>& step) {
  return RunInChild(
      [] {
        if (::geteuid() != 0) return std::string();
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
          return std::string(kNoOrdinaryUser);
        return std::string();
      },
      step);
}

}  // namespace faults
