// A file written under a temporary name beside its target and moved onto the
// target only when complete: an interrupted or failed write never leaves a
// file of the final name that a later run would take for a finished one.
// Every other way out removes the temporary file.
#pragma once

#include <cstdio>
#include <string>

#include "util/files.h"

namespace velm {

class PendingFile {
 public:
  // The temporary file is target + suffix (".tmp", ".part").
  PendingFile(std::string target, const std::string& suffix);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& target() const { return target_; }
  const std::string& temporaryPath() const { return temporary_; }

  // Opens the temporary file for writing ("wb"); null when it cannot be
  // created. A writer that opens the file itself uses temporaryPath instead.
  std::FILE* Open();
  // Closes the file Open returned; false when buffered data could not be written.
  bool Close();
  // Closes the file if still open and moves the temporary onto the target;
  // false, with the temporary removed and errno saying why, when either
  // fails.
  bool Commit();

 private:
  std::string target_;
  std::string temporary_;
  FilePtr file_;
  bool committed_ = false;
};

}  // namespace velm
