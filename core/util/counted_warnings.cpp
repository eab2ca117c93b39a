#include "util/counted_warnings.h"

namespace velm {

int32_t CountedWarnings::Count(const std::string& message) const {
  auto it = counts_.find(message);
  return it == counts_.end() ? 0 : it->second;
}

std::vector<std::string> CountedWarnings::Lines() const {
  std::vector<std::string> lines;
  for (const auto& entry : counts_) {
    if (entry.second < 2)
      lines.push_back(entry.first);
    else
      lines.push_back(entry.first + " (" + std::to_string(entry.second) + "x)");
  }
  return lines;
}

}  // namespace velm
