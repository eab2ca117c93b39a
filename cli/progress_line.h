// A progress line on standard error for long media work, drawn only while
// standard error is a terminal: "<what>: 45% (120.3 of 267.0 MB)".
#pragma once

#include <cstdint>
#include <string>

namespace cli {

class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine() { Finish(); }

  // Ends an unfinished line.
  void Finish();

  // Redraws the line when the task or the whole percentage changed.
  void Update(const std::string& what, uint64_t done, uint64_t total);

 private:
  bool terminal_;
  std::string what_;
  int percent_ = -1;
  bool open_ = false;
};

}  // namespace cli
