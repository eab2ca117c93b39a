/*
 * Makes slot names distinct by numbering the repeats, and builds the numbered names of sound
 * channels.
 */
#include "export/slot_names.h"

#include <set>

namespace velm {

std::vector<std::string> UniqueSlotNames(const std::vector<std::string>& wanted) {
  const std::set<std::string> reserved(wanted.begin(), wanted.end());
  std::set<std::string> taken;
  std::vector<std::string> names;
  names.reserve(wanted.size());
  for (const std::string& name : wanted) {
    std::string unique = name;
    // For A, A, "A 2" the second A passes over the reserved "A 2" and becomes "A 3".
    for (int n = 2; taken.count(unique) || (unique != name && reserved.count(unique)); ++n)
      unique = name + " " + std::to_string(n);
    taken.insert(unique);
    names.push_back(unique);
  }
  return names;
}

std::string ChannelSlotName(int channel) { return "A" + std::to_string(channel); }

}  // namespace velm
