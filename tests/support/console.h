// The console of the test process, for the calls that change how a console
// shows text. Windows only: POSIX terminals have no code page, so there the
// console is never ready and whyNot says so.
#pragma once

#include <string>

namespace testsupport {

// The process's console for the object's lifetime: the one it has, else a new
// one (freed at the end). Not ready where none can be had, as under wine
// without a terminal or a display (ctest runs the tests with pipes).
class ScopedConsole {
 public:
  ScopedConsole();
  ~ScopedConsole();
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;
  bool ready() const { return whyNot_.empty(); }
  const std::string& whyNot() const { return whyNot_; }

 private:
  [[maybe_unused]] bool made_ = false;  // a console was made (never on POSIX)
  std::string whyNot_;
};

// The console's output code page (437, 850, 65001 for UTF-8); 0 without a
// console.
unsigned ConsoleOutputCodePage();
bool SetConsoleOutputCodePage(unsigned codePage);

}  // namespace testsupport
