// Warnings counted by message: every distinct message is reported once, with
// the number of times it was raised, in byte order of the messages. The
// export, the import and the converter report their warnings this way.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velm {

class CountedWarnings {
 public:
  void Add(const std::string& message) { ++counts_[message]; }
  int32_t Count(const std::string& message) const;
  // "message" or "message (Nx)" for N >= 2, in byte order of the message.
  std::vector<std::string> Lines() const;

 private:
  std::map<std::string, int32_t> counts_;
};

}  // namespace velm
