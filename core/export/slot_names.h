// Names of the slots of one mob: every slot has one, and no two are alike.
#pragma once

#include <string>
#include <vector>

namespace velm {

// The names in order, each repeat of an earlier name given the first free
// suffix " 2", " 3", ... A suffixed name never takes a name that appears
// anywhere in the list, so only repeats change.
std::vector<std::string> UniqueSlotNames(const std::vector<std::string>& wanted);

// "A1", "A2", ...: the slot name of a sound channel (1-based), as the
// editing applications name the channels of a master or source mob.
std::string ChannelSlotName(int channel);

}  // namespace velm
