// Files and folders: thin wrappers over the platform layer that never
// throw and report failure as false, -1 or a null stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace velm {

// Closes a FILE* when it goes out of scope.
struct FileCloser {
  void operator()(std::FILE* f) const noexcept {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::FILE* OpenFile(const std::string& path, const char* mode);
bool SeekFile(std::FILE* f, int64_t offset);
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);
int64_t FileSize(const std::string& path);
bool FileExists(const std::string& path);
bool CreateDirectories(const std::string& path);
bool ListDirectory(const std::string& folder, std::vector<std::string>& names,
                   std::vector<bool>& isFolder);
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
std::string TempDirectory();
// Writes all n bytes to a file descriptor, again after an interrupted call;
// false on an error or a write that makes no progress.
bool WriteAll(int fd, const void* data, size_t n);

}  // namespace velm
