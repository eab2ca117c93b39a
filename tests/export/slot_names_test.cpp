// Slot names of one mob: repeats get the first free suffix, nothing else changes.
#include "export/slot_names.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

TEST(SlotNames, RepeatsGetTheFirstFreeSuffix) {
  using Names = std::vector<std::string>;
  struct Case {
    Names wanted;
    Names expected;
  };
  const Case cases[] = {
      {{"Voice", "Music", "TC1"}, {"Voice", "Music", "TC1"}},
      {{"Gtr", "Gtr", "Gtr", "TC1"}, {"Gtr", "Gtr 2", "Gtr 3", "TC1"}},
      // A name some later slot asks for is not handed to a repeat.
      {{"Gtr", "Gtr", "Gtr 2"}, {"Gtr", "Gtr 3", "Gtr 2"}},
      {{"Gtr 2", "Gtr", "Gtr"}, {"Gtr 2", "Gtr", "Gtr 3"}},
      // Our own slots come last and give way to a track of the same name.
      {{"TC1", "Markers", "TC1", "Markers"}, {"TC1", "Markers", "TC1 2", "Markers 2"}},
      {{"", ""}, {"", " 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(UniqueSlotNames(c.wanted), c.expected);
  EXPECT_EQ(ChannelSlotName(1), "A1");
  EXPECT_EQ(ChannelSlotName(12), "A12");
}

}  // namespace
}  // namespace velm
