// The platform layer on POSIX systems (Linux and macOS alike). What only
// Linux offers is in platform_linux.cpp, its portable replacement in
// platform_portable.cpp.
#if !defined(_WIN32)

#include "util/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace velm {
namespace platform {

namespace {

FileStatus FromStat(const struct stat& st) {
  FileStatus s;
  s.exists = true;
  s.isFolder = S_ISDIR(st.st_mode);
  s.isRegular = S_ISREG(st.st_mode);
  s.size = static_cast<uint64_t>(st.st_size);
  return s;
}

struct DirCloser {
  void operator()(DIR* d) const noexcept {
    if (d) ::closedir(d);
  }
};

// The C locale for reading numbers, made once and never freed.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

int Open(const std::string& path, OpenFor how) {
  int flags = O_CLOEXEC;
  switch (how) {
    case OpenFor::kRead: flags |= O_RDONLY; break;
    case OpenFor::kReadWrite: flags |= O_RDWR; break;
    case OpenFor::kCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case OpenFor::kCreatePrivate: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case OpenFor::kCreateOrTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  }
  const mode_t mode = how == OpenFor::kCreatePrivate ? 0600 : 0666;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool Close(int fd) { return fd < 0 || ::close(fd) == 0; }

int64_t ReadAt(int fd, void* data, size_t n, uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, data, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

int64_t WriteAt(int fd, const void* data, size_t n, uint64_t offset) {
  for (;;) {
    const ssize_t put = ::pwrite(fd, data, n, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    return put;
  }
}

int64_t Write(int fd, const void* data, size_t n) {
  for (;;) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    return put;
  }
}

int64_t Position(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

bool SetPosition(int fd, uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

int CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string& path) {
  std::string name = folder.empty() ? prefix + "XXXXXX" : folder + "/" + prefix + "XXXXXX";
  const int fd = ::mkstemp(&name[0]);
  if (fd < 0) return -1;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fchmod(fd, 0644);
  path = std::move(name);
  return fd;
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool SeekStream(std::FILE* f, int64_t offset) {
  return f && ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int StreamDescriptor(std::FILE* f) { return ::fileno(f); }

bool IsTerminal(std::FILE* f) { return ::isatty(::fileno(f)) == 1; }

FileStatus Status(const std::string& path, bool followLinks) {
  struct stat st;
  const int r = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return r == 0 ? FromStat(st) : FileStatus();
}

FileStatus StatusOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? FromStat(st) : FileStatus();
}

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool ListFolder(const std::string& folder, std::vector<std::string>& names,
                std::vector<bool>& isFolder) {
  names.clear();
  isFolder.clear();
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return false;
  const std::string base = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  while (const dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    isFolder.push_back(Status(base + name).isFolder);
    names.push_back(std::move(name));
  }
  return true;
}

bool Remove(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool Replace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool MoveToNewName(const std::string& from, const std::string& to, bool* taken) {
  if (taken) *taken = false;
  // link() never replaces an existing file, unlike rename().
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) {
    if (taken) *taken = true;
    return false;
  }
  // File systems without hard links: a rename, after one more look.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    if (taken) *taken = true;
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string TemporaryFolder() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

int64_t AvailableSpace(const std::string& folder) {
  struct statvfs vs;
  if (::statvfs(folder.c_str(), &vs) != 0) return -1;
  return static_cast<int64_t>(vs.f_bavail) * static_cast<int64_t>(vs.f_frsize);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd(4096, '\0');
  while (::getcwd(&cwd[0], cwd.size()) == nullptr) {
    if (errno != ERANGE || cwd.size() > (1u << 20)) return path;
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  if (path.empty()) return cwd;
  return cwd.back() == '/' ? cwd + path : cwd + "/" + path;
}

double ParseDoubleC(const char* s, char** end) { return strtod_l(s, end, CLocale()); }

bool UtcTime(int64_t seconds, std::tm& out) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  return ::gmtime_r(&t, &out) != nullptr;
}

bool LocalTime(int64_t seconds, std::tm& out) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  return ::localtime_r(&t, &out) != nullptr;
}

void* AllocateAligned(size_t alignment, size_t size) {
  void* p = nullptr;
  return ::posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void FreeAligned(void* p) noexcept { std::free(p); }

std::string ErrorText(int error) { return std::strerror(error); }

int ProcessId() { return static_cast<int>(::getpid()); }

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
}  // namespace velm

#endif  // !_WIN32
