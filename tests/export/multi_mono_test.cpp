// Multi-mono export: an n-channel track becomes n mono tracks whose clips
// each reference one channel of the master mob, without channel combiners.
#include <algorithm>

#include "aaf_view.h"
#include "export_fixtures.h"

namespace velm_test {
namespace {

constexpr int64_t kRate = 48000;

// The (slot name, referenced master slots) of every track slot, and the
// number of channel combiners met.
std::vector<std::pair<std::string, std::vector<int64_t>>> TrackSlots(AafView& v, int& combiners) {
  std::vector<std::pair<std::string, std::vector<int64_t>>> out;
  combiners = 0;
  for (auto slot : v.Slots(v.Composition())) {
    if (v.Class(slot) != "TimelineMobSlot" || v.Int(slot, "MobSlot", "SlotID") == 1) continue;
    std::vector<int64_t> channels;
    std::vector<AafView::Obj> todo = {v.Segment(slot)};
    while (!todo.empty()) {
      AafView::Obj o = todo.back();
      todo.pop_back();
      if (!o) continue;
      const std::string cls = v.Class(o);
      if (cls == "OperationGroup" &&
          v.DefName(o, "OperationGroup", "Operation") == "Audio Channel Combiner")
        ++combiners;
      if (cls == "SourceClip") channels.push_back(v.Int(o, "SourceClip", "SourceMobSlotID"));
      if (cls == "Sequence")
        for (auto c : v.Components(o)) todo.push_back(c);
      if (cls == "OperationGroup")
        for (auto c : v.Refs(o, "OperationGroup", "InputSegments")) todo.push_back(c);
    }
    out.emplace_back(v.String(slot, "MobSlot", "SlotName"), channels);
  }
  return out;
}

TEST(MultiMono, TracksSplitIntoOneMonoTrackPerChannel) {
  ScratchFolder dir;
  WriteWav(dir / "stereo.wav", kRate, 2, 24, 2 * kRate);
  WriteWav(dir / "mono.wav", kRate, 1, 16, 2 * kRate);
  WriteWav(dir / "quad.wav", kRate, 4, 16, 2 * kRate);
  const std::string text =
      Project(Track("Music", Item(0, 1, "stereo.wav") + Item(1.5, 0.5, "stereo.wav")) +
              Track("Voice", Item(0, 1, "mono.wav")) + Track("Room", Item(0, 1, "quad.wav")));
  using Slots = std::vector<std::pair<std::string, std::vector<int64_t>>>;
  struct Case {
    bool multiMono;
    Slots want;
  };
  const Case cases[] = {
      {true,
       {{"Music L", {1, 1}}, {"Music R", {2, 2}}, {"Voice", {1}}, {"Room 1", {1}},
        {"Room 2", {2}}, {"Room 3", {3}}, {"Room 4", {4}}}},
      // Without the option a stereo track stays one slot over both channels.
      {false, {{"Music", {1, 1, 2, 2}}, {"Voice", {1}}, {"Room", {1, 2, 3, 4}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiMono);
    velm::AafExportOptions options;
    options.searchFolders = {dir.path()};
    options.multiMono = c.multiMono;
    velm::AafExportReport report;
    std::string error;
    ASSERT_TRUE(velm::ExportAaf(text, dir / "out.aaf", options, report, error)) << error;
    AafView v;
    ASSERT_TRUE(v.Open(dir / "out.aaf"));
    int combiners = 0;
    Slots got = TrackSlots(v, combiners);
    // The walk meets a combiner's inputs last first.
    for (auto& s : got) std::sort(s.second.begin(), s.second.end());
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(combiners, c.multiMono ? 0 : 3);
    if (!c.multiMono) continue;
    EXPECT_EQ(report.tracks, 7);
  }
}

}  // namespace
}  // namespace velm_test
