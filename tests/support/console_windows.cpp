#if defined(_WIN32)

#include "support/console.h"

#include <windows.h>

namespace testsupport {

ScopedConsole::ScopedConsole() {
  if (ConsoleOutputCodePage() != 0) return;
  made_ = ::AllocConsole() != 0;
  // Wine without a terminal or display hands out a console that has no code
  // page and takes no text.
  if (ConsoleOutputCodePage() == 0)
    whyNot_ = "no console can be had here (wine without a terminal or display)";
}

ScopedConsole::~ScopedConsole() {
  if (made_) ::FreeConsole();
}

unsigned ConsoleOutputCodePage() { return ::GetConsoleOutputCP(); }

bool SetConsoleOutputCodePage(unsigned codePage) { return ::SetConsoleOutputCP(codePage) != 0; }

}  // namespace testsupport

#endif
