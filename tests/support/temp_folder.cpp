#include "support/temp_folder.h"

#include <cerrno>
#include <random>
#include <vector>

#include "util/paths.h"
#include "util/platform.h"

namespace testsupport {

namespace platform = velm::platform;

TempFolder::TempFolder(const std::string& prefix) {
  // Random names: tests of several builds may run at once.
  std::random_device device;
  const std::string base = platform::TemporaryFolder();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        velm::JoinPath(base, prefix + std::to_string(device()) + std::to_string(attempt));
    if (platform::MakeFolder(candidate)) {
      path_ = velm::NativeSeparators(candidate);
      return;
    }
    if (errno != EEXIST) return;
  }
}

TempFolder::~TempFolder() {
  if (!path_.empty()) RemoveTree(path_);
}

std::string TempFolder::File(const std::string& name) const { return velm::JoinPath(path_, name); }

void RemoveTree(const std::string& path) {
  const platform::FileStatus st = platform::Status(path, false);
  if (!st.exists) return;
  if (st.isFolder) {
    std::vector<std::string> names;
    std::vector<bool> isFolder;
    if (platform::ListFolder(path, names, isFolder))
      for (const std::string& name : names) RemoveTree(velm::JoinPath(path, name));
  }
  platform::Remove(path);
}

}  // namespace testsupport
