// Writing ZIP archives through libzip. The archive is built under a temporary
// name beside the target and moved into place only when it is complete.
#pragma once

#include <memory>
#include <string>

namespace velm {

class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();  // an archive not committed is discarded
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  bool Create(const std::string& path, std::string& error);

  // Text and small data, deflated. The bytes are copied.
  bool AddBytes(const std::string& name, const std::string& bytes, std::string& error);
  // A file read when the archive is written; stored uncompressed (audio
  // barely compresses and stored entries extract at copying speed).
  bool AddFile(const std::string& name, const std::string& sourcePath, std::string& error);

  // Writes the archive and moves it onto the target path.
  bool Commit(std::string& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velm
