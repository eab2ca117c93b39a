#if defined(_WIN32)

#include "support/comma_locale.h"

#include <clocale>
#include <string>

#include <locale.h>

namespace testsupport {

struct CommaDecimalLocale::State {
  int threadMode = 0;      // what _configthreadlocale said before
  std::string previous;    // the thread's LC_NUMERIC before
};

CommaDecimalLocale::CommaDecimalLocale() : state_(std::make_unique<State>()) {
  // The C runtime's locale is the process's unless a thread asks for its own.
  state_->threadMode = ::_configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  state_->previous = previous ? previous : "C";
  for (const char* name : {"de-DE", "German_Germany.1252", "fr-FR", "French_France.1252"}) {
    if (std::setlocale(LC_NUMERIC, name)) {
      active_ = true;
      return;
    }
  }
  whyNot_ = "the C runtime knows no locale with a decimal comma";
}

CommaDecimalLocale::~CommaDecimalLocale() {
  std::setlocale(LC_NUMERIC, state_->previous.c_str());
  ::_configthreadlocale(state_->threadMode);
}

}  // namespace testsupport

#endif
