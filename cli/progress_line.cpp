#include "progress_line.h"

#include <cstdio>

#include "util/platform.h"

namespace cli {

ProgressLine::ProgressLine() : terminal_(velm::platform::IsTerminal(stderr)) {}

void ProgressLine::Finish() {
  if (open_) std::fputc('\n', stderr);
  open_ = false;
  what_.clear();
  percent_ = -1;
}

void ProgressLine::Update(const std::string& what, uint64_t done, uint64_t total) {
  if (!terminal_) return;
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
  if (what == what_ && percent == percent_) return;
  if (open_ && what != what_) std::fputc('\n', stderr);
  what_ = what;
  percent_ = percent;
  std::fprintf(stderr, "\r%s: %3d%% (%.1f of %.1f MB)\033[K", what.c_str(), percent,
               done / 1e6, total / 1e6);
  std::fflush(stderr);
  open_ = true;
}

}  // namespace cli
