#if !defined(_WIN32)

#include <cstdlib>

#include "support/environment.h"

namespace testsupport {

std::optional<std::string> GetEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

std::vector<std::string> TemporaryFolderVariables() { return {"TMPDIR"}; }

}  // namespace testsupport

#endif
