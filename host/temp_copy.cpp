#include "temp_copy.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "util/paths.h"
#include "util/platform.h"

namespace rext {

namespace {

std::string RandomHex() {
  std::random_device device;
  // Sixteen hex digits plus the terminating zero; the zero padding keeps the length the same for
  // small values.
  char text[17];
  uint64_t bits = (static_cast<uint64_t>(device()) << 32) ^ device();
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// Creates the file only if no file, folder or link of that name exists,
// private to this user; the path is UTF-8 on every system.
bool CreateExclusive(const std::string& path) {
  const int fd = velm::platform::Open(path, velm::platform::OpenFor::kCreatePrivate);
  if (fd < 0) return false;
  velm::platform::Close(fd);
  return true;
}

}  // namespace

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix,
                             const std::string& suffix, std::string& pathTried) {
  pathTried = velm::JoinPath(
      folder, prefix + std::to_string(velm::platform::ProcessId()) + "-" + RandomHex() + suffix);
  return CreateExclusive(pathTried) ? pathTried : std::string();
}

}  // namespace rext
