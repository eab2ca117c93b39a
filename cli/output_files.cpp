#include "output_files.h"

#include <cerrno>
#include <cstdio>

#include "util/files.h"
#include "util/pending_file.h"
#include "util/paths.h"
#include "util/platform.h"

namespace cli {

namespace {

// Writes each RPP line, followed by a line feed, to an open file.
class FileSink : public velm::RppSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  void Line(const std::string& line) override {
    if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF) failed_ = true;
  }
  bool Failed() const { return failed_; }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

}  // namespace

std::string WithExtension(const std::string& path, const std::string& extension) {
  const std::string name = velm::FileName(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return path + extension;
  return path.substr(0, path.size() - (name.size() - dot)) + extension;
}

std::string AbsolutePath(const std::string& path) {
  const std::string given = path.empty() ? "." : path;
  // No lexical clean-up of ".." : across a symbolic link it would name
  // another folder.
  const std::string text =
      velm::WithoutTrailingSeparators(velm::platform::AbsolutePath(given));
  return text.empty() ? "/" : text;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  velm::PendingFile out(path, ".tmp");
  std::FILE* file = out.Open();
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return written && out.Commit();
}

bool WriteRppFile(const std::string& path, const RppProducer& produce, std::string& error) {
  velm::PendingFile out(path, ".tmp");
  std::FILE* file = out.Open();
  if (!file) {
    error = "cannot write " + out.temporaryPath();
    return false;
  }
  FileSink sink(file);
  bool ok = produce(sink, error);
  if (ok && sink.Failed()) {
    error = "cannot write " + out.temporaryPath();
    ok = false;
  }
  if (!out.Close() && ok) {
    error = "cannot write " + out.temporaryPath();
    ok = false;
  }
  if (ok && !out.Commit()) {
    error = "cannot move the project into place: " + path + ": " +
            velm::platform::ErrorText(errno);
    ok = false;
  }
  return ok;
}

}  // namespace cli
