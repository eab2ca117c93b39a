#include "test_support.h"

#include <cstdlib>
#include <string>

namespace testsupport {

std::string ScratchDir(const std::string& name) {
  const std::string dir = velm::JoinPath(
      velm::JoinPath(velm::TempDirectory(), "velm-import-tests"), name);
  const std::string command = "rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) return std::string();
  velm::CreateDirectories(dir);
  return dir;
}

}  // namespace testsupport
