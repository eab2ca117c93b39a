#if !defined(_WIN32)

#include "support/comma_locale.h"

#include <locale.h>

#include <cstdio>
#include <optional>

#include "support/environment.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace testsupport {

struct CommaDecimalLocale::State {
  locale_t locale = static_cast<locale_t>(0);
  locale_t previous = static_cast<locale_t>(0);
  std::optional<TempFolder> compiled;  // a locale made with localedef
};

namespace {

// A numeric-only locale compiled into a temporary folder, for machines
// without any locale installed that writes a decimal comma.
locale_t Generate(std::optional<TempFolder>& folder) {
  folder.emplace("velm-locale-");
  const std::string source = folder->File("comma.src");
  if (std::FILE* f = std::fopen(source.c_str(), "w")) {
    std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
               "END LC_NUMERIC\n",
               f);
    std::fclose(f);
  }
  // localedef warns about the categories left out and exits 1; the numeric
  // category it writes is what counts.
  RunOptions quiet;
  quiet.errors = ErrorOutput::kDropped;
  RunProgram({"localedef", "-c", "-i", source, "-f", "ANSI_X3.4-1968", folder->File("comma")},
             quiet);
  ScopedEnvironment path("LOCPATH", folder->path());
  return newlocale(LC_NUMERIC_MASK, "comma", static_cast<locale_t>(0));
}

}  // namespace

CommaDecimalLocale::CommaDecimalLocale() : state_(std::make_unique<State>()) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE",
                           "fr_FR", "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
    state_->locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (state_->locale) break;
  }
  if (!state_->locale) state_->locale = Generate(state_->compiled);
  if (!state_->locale) {
    whyNot_ = "no locale with a decimal comma is installed and localedef could not make one";
    return;
  }
  state_->previous = uselocale(state_->locale);
  active_ = true;
}

CommaDecimalLocale::~CommaDecimalLocale() {
  if (active_) uselocale(state_->previous);
  if (state_->locale) freelocale(state_->locale);
}

}  // namespace testsupport

#endif
