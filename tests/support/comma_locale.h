// A locale whose decimal separator is a comma, made the current thread's
// for the object's lifetime: text and numbers written or read meanwhile must
// come out as in the C locale.
#pragma once

#include <memory>
#include <string>

namespace testsupport {

class CommaDecimalLocale {
 public:
  CommaDecimalLocale();
  ~CommaDecimalLocale();
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  // Whether the locale is in force; why not when it is not.
  bool active() const { return active_; }
  const std::string& whyNot() const { return whyNot_; }

 private:
  bool active_ = false;
  std::string whyNot_;
  struct State;  // the system's own handles
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
