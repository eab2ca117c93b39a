#include "util/files.h"

#include "util/paths.h"
#include "util/platform.h"

namespace velm {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return platform::OpenStream(path, mode);
}

bool SeekFile(std::FILE* f, int64_t offset) { return platform::SeekStream(f, offset); }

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
  const platform::FileStatus st = platform::Status(path);
  if (!st.exists || st.isFolder) return -1;
  return static_cast<int64_t>(st.size);
}

bool FileExists(const std::string& path) {
  const platform::FileStatus st = platform::Status(path);
  return st.exists && !st.isFolder;
}

bool CreateDirectories(const std::string& path) {
  if (path.empty() || platform::Status(path).isFolder) return true;
  std::string parent = DirName(path);
  if (!parent.empty() && parent != path && !CreateDirectories(parent)) return false;
  if (platform::MakeFolder(path)) return true;
  return platform::Status(path).isFolder;  // another process may have created it
}

bool ListDirectory(const std::string& folder, std::vector<std::string>& names,
                   std::vector<bool>& isFolder) {
  return platform::ListFolder(folder, names, isFolder);
}

bool RemoveFile(const std::string& path) { return platform::Remove(path); }

bool RenameFile(const std::string& from, const std::string& to) {
  return platform::Replace(from, to);
}

std::string TempDirectory() { return platform::TemporaryFolder(); }

bool WriteAll(int fd, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const int64_t put = platform::Write(fd, p, n);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace velm
