#include "util/pending_file.h"

#include <cerrno>
#include <utility>

namespace velm {

PendingFile::PendingFile(std::string target, const std::string& suffix)
    : target_(std::move(target)), temporary_(target_ + suffix) {}

PendingFile::~PendingFile() {
  file_.reset();
  if (!committed_) RemoveFile(temporary_);
}

std::FILE* PendingFile::Open() {
  file_.reset(OpenFile(temporary_, "wb"));
  return file_.get();
}

bool PendingFile::Close() {
  if (!file_) return true;
  return std::fclose(file_.release()) == 0;
}

bool PendingFile::Commit() {
  const bool closed = Close();
  committed_ = closed && RenameFile(temporary_, target_);
  if (!committed_) {
    // errno tells the caller why; removing the temporary must not change it.
    const int error = errno;
    RemoveFile(temporary_);
    errno = error;
  }
  return committed_;
}

}  // namespace velm
