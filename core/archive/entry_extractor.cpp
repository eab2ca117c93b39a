#include "archive/entry_extractor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/entry_names.h"
#include "util/file_names.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

namespace velm {

namespace {

constexpr int kMaxNameTries = 10000;

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    platform::Close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Removes a temporary file unless released.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) platform::Remove(path);
  }
};

std::string BaseName(const std::string& entryName) {
  const size_t slash = entryName.rfind('/');
  return slash == std::string::npos ? entryName : entryName.substr(slash + 1);
}

// The file name an entry is extracted under, safe on every system.
std::string TargetName(const std::string& entryName) {
  return SafeFileName(BaseName(entryName), "media");
}

// kick.wav, kick-2.wav, kick-3.wav, ...
std::string Candidate(const std::string& base, int n) {
  if (n == 1) return base;
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0)
    return base + "-" + std::to_string(n);
  return base.substr(0, dot) + "-" + std::to_string(n) + base.substr(dot);
}

bool IsRegularFile(const std::string& path, uint64_t& size) {
  const platform::FileStatus st = platform::Status(path, false);
  if (!st.isRegular) return false;
  size = st.size;
  return true;
}

bool PathTaken(const std::string& path) { return platform::Status(path, false).exists; }

}  // namespace

int64_t AvailableSpace(const std::string& folder) { return platform::AvailableSpace(folder); }

EntryExtractor::EntryExtractor(const ZipReader& reader, std::string folder)
    : reader_(reader), folder_(std::move(folder)) {}

bool EntryExtractor::Prepare(const std::vector<const ZipEntry*>& entries, std::string& error) {
  if (!CreateDirectories(folder_)) {
    error = "cannot create the media folder " + folder_;
    return false;
  }
  uint64_t needed = 0;
  for (const ZipEntry* e : entries) {
    uint64_t size = 0;
    const std::string there = JoinPath(folder_, TargetName(e->name));
    if (IsRegularFile(there, size) && size == e->size) continue;  // likely reused
    needed += e->size;
  }
  const int64_t free = AvailableSpace(folder_);
  if (free >= 0 && needed + kReserveBytes > static_cast<uint64_t>(free)) {
    error = "not enough space in " + folder_ + " for the embedded media (" +
            std::to_string(needed >> 20) + " MiB declared, " + std::to_string(free >> 20) +
            " MiB free)";
    return false;
  }
  return true;
}

bool EntryExtractor::SameContent(const ZipEntry& entry, const std::string& path) const {
  FilePtr f(OpenFile(path, "rb"));
  if (!f) return false;
  std::vector<char> mine;
  bool same = true;
  std::string error;
  const bool read = reader_.VisitEntry(
      entry,
      [&](const char* data, size_t n) {
        mine.resize(n);
        same = std::fread(mine.data(), 1, n, f.get()) == n &&
               std::memcmp(mine.data(), data, n) == 0;
        return same;
      },
      error);
  return read && same && std::fgetc(f.get()) == EOF;
}

bool EntryExtractor::WriteNew(const ZipEntry& entry, const std::string& target, bool& taken,
                              std::string& error) {
  taken = false;
  TempFile temp;
  Fd out(platform::CreateUniqueFile(folder_, ".velm-extract-", temp.path));
  if (out.fd < 0) {
    temp.path.clear();
    error = "cannot write into the media folder " + folder_ + ": " + platform::ErrorText(errno);
    return false;
  }
  if (!reader_.StreamEntry(entry, out.fd, error)) return false;
  const int fd = out.fd;
  out.fd = -1;
  if (!platform::Close(fd)) {
    error = "cannot write " + target + ": " + platform::ErrorText(errno);
    return false;
  }
  // Never onto an existing file.
  if (platform::MoveToNewName(temp.path, target, &taken)) {
    temp.path.clear();
    return true;
  }
  if (!taken) error = "cannot write " + target + ": " + platform::ErrorText(errno);
  return false;
}

bool EntryExtractor::Extract(const ZipEntry& entry, std::string& path, std::string& error) {
  const auto done = extracted_.find(entry.index);
  if (done != extracted_.end()) {
    path = done->second;
    return true;
  }
  const std::string base = BaseName(entry.name);
  if (!IsSafeEntryPath(entry.name) || base.empty()) {
    error = "unsafe entry name in the archive";
    return false;
  }
  const std::string refusal = ZipReader::Refusal(entry);
  if (!refusal.empty()) {
    error = base + " cannot be extracted: " + refusal;
    return false;
  }
  if (!CreateDirectories(folder_)) {
    error = "cannot create the media folder " + folder_;
    return false;
  }
  const std::string name = TargetName(entry.name);
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string target = JoinPath(folder_, Candidate(name, n));
    uint64_t size = 0;
    if (PathTaken(target)) {
      if (IsRegularFile(target, size) && size == entry.size && SameContent(entry, target)) {
        path = target;
        extracted_[entry.index] = path;
        return true;
      }
      continue;
    }
    bool taken = false;
    if (WriteNew(entry, target, taken, error)) {
      path = target;
      extracted_[entry.index] = path;
      return true;
    }
    if (!taken) return false;
  }
  error = "no free name for " + base + " in " + folder_;
  return false;
}

}  // namespace velm
