#include "fault_support.h"

#include <cstdio>

#include "support/child_process.h"
#include "support/file_access.h"
#include "support/temp_folder.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

namespace faults {
namespace {

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A test may leave a folder without write permission behind it.
void RemoveAll(const std::string& path) {
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (velm::ListDirectory(path, names, isFolder)) {
    testsupport::SetFolderWritable(path, true);
    for (size_t i = 0; i < names.size(); ++i)
      if (isFolder[i]) RemoveAll(velm::JoinPath(path, names[i]));
  }
  testsupport::RemoveTree(path);
}

}  // namespace

ScratchDir::ScratchDir(const std::string& name)
    : path(velm::JoinPath(velm::NativeSeparators(velm::TempDirectory()), "velm-faults-" +
                                                     std::to_string(velm::platform::ProcessId()) +
                                                     "-" + name)) {
  RemoveAll(path);
  velm::CreateDirectories(path);
}

ScratchDir::~ScratchDir() { RemoveAll(path); }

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

bool Truncate(const std::string& path, size_t size) {
  std::vector<uint8_t> bytes = ReadAll(path);
  if (bytes.size() < size) return false;
  bytes.resize(size);
  return WriteAll(path, bytes);
}

std::string RunWithFileSizeLimit(uint64_t limitBytes, const std::function<std::string()>& step) {
  return testsupport::RunInForkedChild([limitBytes] { return testsupport::LimitFileSize(limitBytes); },
                                       step);
}

std::string RunAsOrdinaryUser(const std::function<std::string()>& step) {
  return testsupport::RunInForkedChild(testsupport::BecomeOrdinaryUser, step);
}

}  // namespace faults
