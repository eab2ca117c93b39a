#include "transcode/new_file.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "util/files.h"
#include "util/paths.h"

namespace velm {

NewFile::NewFile(std::string target) : target_(std::move(target)), temporary_(target_ + ".part") {}

NewFile::~NewFile() {
  if (!committed_) RemoveFile(temporary_);
}

bool NewFile::Commit(std::string& error) {
  // link() refuses an existing target, unlike rename(); the temporary name
  // is dropped afterwards.
  if (::link(temporary_.c_str(), target_.c_str()) != 0) {
    error = (errno == EEXIST ? "a file appeared at " : "could not create ") + target_;
    return false;
  }
  RemoveFile(temporary_);
  committed_ = true;
  return true;
}

std::string UniqueFilePath(const std::string& folder, const std::string& stem,
                           const std::string& suffix) {
  std::string path = JoinPath(folder, stem + suffix);
  for (int n = 2; FileExists(path) || FileExists(path + ".part"); ++n)
    path = JoinPath(folder, stem + " (" + std::to_string(n) + ")" + suffix);
  return path;
}

}  // namespace velm
