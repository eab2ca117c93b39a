#include "test_support.h"

#include <functional>
#include <string>

#include "support/temp_folder.h"

namespace testsupport {

std::string ScratchDir(const std::string& name) {
  // One folder per build: the same test run at once from another checkout
  // must not empty it mid-run.
  const std::string build = std::to_string(std::hash<std::string>()(VELM_BINARY_DIR) % 1000000);
  // '/' separators on every system, as the import writes the paths it resolves.
  const std::string dir = velm::JoinPath(
      velm::JoinPath(velm::NativeSeparators(velm::TempDirectory()), "velm-import-tests-" + build),
      name);
  testsupport::RemoveTree(dir);
  if (!velm::CreateDirectories(dir)) return std::string();
  return dir;
}

}  // namespace testsupport
