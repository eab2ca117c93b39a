#if !defined(_WIN32)

#include "support/console.h"

namespace testsupport {

ScopedConsole::ScopedConsole()
    : whyNot_("POSIX terminals have no code page: they take the bytes as they are") {}

ScopedConsole::~ScopedConsole() = default;

unsigned ConsoleOutputCodePage() { return 0; }

bool SetConsoleOutputCodePage(unsigned) { return false; }

}  // namespace testsupport

#endif
