// A shared library loaded the way a host loads a plug-in (dlopen with
// RTLD_NOW | RTLD_LOCAL, LoadLibraryW), unloaded when it goes out of scope.
#pragma once

#include <string>

namespace testsupport {

class SharedLibrary {
 public:
  explicit SharedLibrary(const std::string& path);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool ok() const { return handle_ != nullptr; }
  // The system's message when loading failed.
  const std::string& error() const { return error_; }
  // An exported function or object; null when there is none.
  void* Symbol(const char* name) const;
  // The system's handle (the HMODULE on Windows): what a host hands the
  // plug-in as its instance.
  void* handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace testsupport
