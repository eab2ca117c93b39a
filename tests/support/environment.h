// Environment variables of the test process, set for a scope and restored.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

std::optional<std::string> GetEnvironment(const std::string& name);
// value nullopt removes the variable. Windows: both the C runtime's copy
// (getenv) and the process's (GetEnvironmentVariableW, GetTempPathW) change.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

// Sets a variable for its lifetime and puts back what was there before.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::string& name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// The variables the temporary folder is taken from: TMPDIR on POSIX; TMP,
// then TEMP on Windows (GetTempPathW).
std::vector<std::string> TemporaryFolderVariables();

// Points the temporary folder at folder for its lifetime.
class ScopedTemporaryFolder {
 public:
  explicit ScopedTemporaryFolder(const std::string& folder);

 private:
  std::vector<std::unique_ptr<ScopedEnvironment>> set_;
};

}  // namespace testsupport
