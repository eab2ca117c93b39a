// Rules the editing applications check on import, on exports of the fixture
// projects: every slot is named and no two slots of a mob share a name, all
// sound slots of a file run at one edit rate, and no multi-channel file source
// lies under a master mob.
#include <map>
#include <set>

#include "aaf/definitions.h"
#include "aaf_view.h"
#include "fixture_projects.h"

namespace velm_test {
namespace {

using Obj = velm::AafReader::Object;

const velm::Auid kSound = velm::aaf::kDataDefSound;

std::string MobName(const AafView& v, Obj mob) {
  return v.Class(mob) + " \"" + v.String(mob, "Mob", "Name") + "\"";
}

TEST(EditProtocol, SlotNamesEditRatesAndChannelSources) {
  ScratchFolder dir;
  const std::vector<std::string> paths = ExportFixtureProjects(dir);
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    AafView v;
    ASSERT_TRUE(v.Open(path));
    std::map<velm::MobId, Obj> mobsById;
    for (Obj mob : v.Mobs()) mobsById[v.reader.MobIdValue(mob, v.Pid("Mob", "MobID"))] = mob;

    std::set<std::pair<int32_t, int32_t>> soundRates;
    int slots = 0;
    for (Obj mob : v.Mobs()) {
      std::set<std::string> names;
      for (Obj slot : v.Slots(mob)) {
        ++slots;
        const std::string name = v.String(slot, "MobSlot", "SlotName");
        EXPECT_FALSE(name.empty()) << MobName(v, mob) << " slot "
                                   << v.Int(slot, "MobSlot", "SlotID");
        EXPECT_TRUE(names.insert(name).second) << MobName(v, mob) << " repeats " << name;
        velm::Auid data{};
        v.reader.WeakRefKey(v.Segment(slot), v.Pid("Component", "DataDefinition"), data);
        if (v.Class(slot) == "TimelineMobSlot" && data == kSound) {
          const velm::AafRational rate =
              v.reader.Rational(slot, v.Pid("TimelineMobSlot", "EditRate"));
          soundRates.insert({rate.numerator, rate.denominator});
        }
      }
    }
    EXPECT_GT(slots, 10);
    EXPECT_EQ(soundRates, (std::set<std::pair<int32_t, int32_t>>{{48000, 1}}));

    // Master mobs reach their file sources through the slots' source clips.
    for (Obj master : v.MobsOf("MasterMob")) {
      for (Obj slot : v.Slots(master)) {
        auto found = mobsById.find(
            v.reader.MobIdValue(v.Segment(slot), v.Pid("SourceClip", "SourceID")));
        ASSERT_NE(found, mobsById.end()) << MobName(v, master);
        Obj descriptor = v.Ref(found->second, "SourceMob", "EssenceDescription");
        ASSERT_NE(descriptor, nullptr) << MobName(v, found->second);
        EXPECT_LE(v.Int(descriptor, "SoundDescriptor", "Channels", 1), 1)
            << MobName(v, found->second) << " under " << MobName(v, master);
      }
    }
  }
}

}  // namespace
}  // namespace velm_test
