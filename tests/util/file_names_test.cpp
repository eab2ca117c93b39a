#include "util/file_names.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

// Names as they come out of AAF, MXF and archive files, and the file names
// they become: usable on Windows too, because a project written here may be
// opened there.
TEST(SafeFileNameTest, NamesFromFiles) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {
      {"Dialogue 01", "Dialogue 01"},
      {"café ナレーション", "café ナレーション"},
      // Windows devices, whatever the case, extension or trailing spaces.
      {"CON", "CON_"},
      {"con.wav", "con_.wav"},
      {"Nul.tar.gz", "Nul_.tar.gz"},
      {"AUX ", "AUX_"},
      {"PRN .wav", "PRN _.wav"},
      {"COM1", "COM1_"},
      {"lpt9.aif", "lpt9_.aif"},
      {"COM\xC2\xB9", "COM\xC2\xB9_"},
      {"CONOUT$", "CONOUT$_"},
      // Near misses stay as they are.
      {"COM0", "COM0"},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {"x.CON", "x.CON"},
      {"LPT", "LPT"},
      // ':' would write an alternate data stream; separators a folder.
      {"take:1", "take_1"},
      {"a/b\\c", "a_b_c"},
      {"what?*<>|\"", "what______"},
      {"tab\there", "tab_here"},
      // Trailing dots and spaces are dropped by Windows.
      {"Scene 1. ", "Scene 1"},
      {"...", "fallback"},
      {"", "fallback"},
      {"nul...", "nul_"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.name, "fallback"), c.safe) << c.name;
}

}  // namespace
}  // namespace velm
