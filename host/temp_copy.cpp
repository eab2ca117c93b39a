/*
 * Builds a file name from the prefix, the process id and 64 random bits, then creates the file in
 * one exclusive step, so that testing for the name and claiming it cannot be separated.
 */
#include "temp_copy.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "util/paths.h"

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

long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(::getpid());
#endif
}

// Creates the file only if no file, folder or link of that name exists.
bool CreateExclusive(const std::string& path) {
#ifdef _WIN32
  int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  ::_close(fd);
#else
  // Mode 0600 lets no other user open the file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
#endif
  return true;
}

}  // namespace

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix,
                             const std::string& suffix, std::string& pathTried) {
  pathTried = velm::JoinPath(
      folder, prefix + std::to_string(ProcessId()) + "-" + RandomHex() + suffix);
  // A name clash is not retried: it gives an empty text like any other failure.
  return CreateExclusive(pathTried) ? pathTried : std::string();
}

}  // namespace rext
