#include "transcode/new_file.h"

#include "util/file_names.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

namespace velm {

NewFile::NewFile(std::string target) : target_(std::move(target)), temporary_(target_ + ".part") {}

NewFile::~NewFile() {
  if (!committed_) RemoveFile(temporary_);
}

bool NewFile::Commit(std::string& error) {
  // Never onto an existing target.
  bool taken = false;
  if (!platform::MoveToNewName(temporary_, target_, &taken)) {
    error = (taken ? "a file appeared at " : "could not create ") + target_;
    return false;
  }
  committed_ = true;
  return true;
}

std::string UniqueFilePath(const std::string& folder, const std::string& givenStem, const std::string& suffix) {
  const std::string stem = SafeFileName(givenStem, "audio");
  std::string path = JoinPath(folder, stem + suffix);
  for (int n = 2; FileExists(path) || FileExists(path + ".part"); ++n)
    path = JoinPath(folder, stem + " (" + std::to_string(n) + ")" + suffix);
  return path;
}

}  // namespace velm
