// A file written under a temporary name beside its target and moved into
// place only when complete, never replacing a file that exists.
#pragma once

#include <string>

namespace velm {

class NewFile {
 public:
  explicit NewFile(std::string target);
  ~NewFile();  // removes the temporary file unless committed
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  const std::string& temporaryPath() const { return temporary_; }
  // Moves the temporary file to the target; false with error set when the
  // target exists by now or the move fails.
  bool Commit(std::string& error);

 private:
  std::string target_;
  std::string temporary_;
  bool committed_ = false;
};

// A path in folder that names no existing file: stem + suffix, or stem,
// " (2)", " (3)", ... + suffix; the stem made safe (SafeFileName) first.
std::string UniqueFilePath(const std::string& folder, const std::string& stem,
                           const std::string& suffix);

}  // namespace velm
