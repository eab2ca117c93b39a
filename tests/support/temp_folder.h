// Scratch folders for tests, made and removed through the product's platform
// layer, so that they work with the same paths on every system.
#pragma once

#include <string>

namespace testsupport {

// A new, empty folder in the temporary folder, removed with everything in it
// when it goes out of scope. path() is empty when none could be made. Its
// separators are '/' on every system (C:/Users/.../Temp/velm-test-1 on
// Windows), the way the product writes the paths it resolves.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "velm-test-");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // A name inside the folder (not created).
  std::string File(const std::string& name) const;
  std::string operator/(const std::string& name) const { return File(name); }

 private:
  std::string path_;
};

// Removes a file, or a folder with everything in it; nothing when it is gone.
void RemoveTree(const std::string& path);

}  // namespace testsupport
