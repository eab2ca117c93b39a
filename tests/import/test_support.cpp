#include "test_support.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace testsupport {

std::string ScratchDir(const std::string& name) {
  // One folder per build: the same test run at once from another checkout
  // must not empty it mid-run.
  const std::string build = std::to_string(std::hash<std::string>()(VELM_BINARY_DIR) % 1000000);
  const std::string dir = velm::JoinPath(
      velm::JoinPath(velm::TempDirectory(), "velm-import-tests-" + build), name);
  const std::string command = "rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) return std::string();
  velm::CreateDirectories(dir);
  return dir;
}

}  // namespace testsupport
