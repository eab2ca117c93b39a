#include "util/files.h"

#include "util/paths.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace velm {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct DirCloser {
  void operator()(DIR* d) const noexcept {
    if (d) ::closedir(d);
  }
};

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool SeekFile(std::FILE* f, int64_t offset) {
  return f && ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
  FilePtr f(OpenFile(path, "rb"));
  if (!f) return false;
  out.clear();
  uint8_t chunk[65536];
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
    out.insert(out.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  return true;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty() || IsDirectory(path)) return true;
  std::string parent = DirName(path);
  if (!parent.empty() && parent != path && !CreateDirectories(parent)) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  return IsDirectory(path);  // another process may have created it
}

bool ListDirectory(const std::string& folder, std::vector<std::string>& names,
                   std::vector<bool>& isFolder) {
  names.clear();
  isFolder.clear();
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return false;
  while (const dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    isFolder.push_back(IsDirectory(JoinPath(folder, name)));
    names.push_back(std::move(name));
  }
  return true;
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string TempDirectory() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

bool WriteAll(int fd, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace velm
