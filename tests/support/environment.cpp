#include "support/environment.h"

namespace testsupport {

ScopedEnvironment::ScopedEnvironment(const std::string& name,
                                     const std::optional<std::string>& value)
    : name_(name), previous_(GetEnvironment(name)) {
  SetEnvironment(name, value);
}

ScopedEnvironment::~ScopedEnvironment() { SetEnvironment(name_, previous_); }

ScopedTemporaryFolder::ScopedTemporaryFolder(const std::string& folder) {
  for (const std::string& name : TemporaryFolderVariables())
    set_.push_back(std::make_unique<ScopedEnvironment>(name, folder));
}

}  // namespace testsupport
