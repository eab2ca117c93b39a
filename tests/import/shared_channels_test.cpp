// The channel each track of a Media Composer clip plays when its eight master
// slots share a stereo and a 6-channel source: worked out from the mob chain,
// whichever way the chain says it, and wherever the locators point.
#include <gtest/gtest.h>

#include <memory>
#include <pugixml.hpp>

#include "aaf/model_ids.h"
#include "aaf_fixture.h"
#include "import/importer.h"
#include "import/riff_chunks.h"
#include "test_support.h"

namespace {

using testsupport::AafFixture;
using velm::MobId;
namespace aaf = velm::aaf;

constexpr velm::AafRational k48k{48000, 1};
constexpr int64_t kFrames = 48000;

// How the master slots reach the two files.
enum class Chain {
  // Each master slot plays the one sound slot of a file source mob that
  // stands for all its channels; several master slots share it.
  kSharedSlot,
  // Each master slot has a file source mob of its own (the file's one sound
  // slot), made from one channel of an import source with a slot per channel.
  kSourcePerSlot,
  // The master slots play a source mob with no media of its own whose slots
  // each play one channel of a file source mob with a slot per channel.
  kThroughSourceToChannelSlots,
  // As before, the file source mobs with one slot for all channels, which
  // several slots of the source mob above share.
  kThroughSourceToSharedSlot,
};

// Where the locators of the two files point; the files are not there.
enum class Location {
  kOwnPaths,
  // One path for both: the descriptors' channel counts keep them apart.
  kOnePath,
  // A file name alone, as Media Composer writes for media it finds by UMID.
  kOneName,
};

std::string UrlOf(Location location, const std::string& fileName) {
  switch (location) {
    case Location::kOwnPaths: return "file:///nowhere/" + fileName + ".wav";
    case Location::kOnePath: return "file:///nowhere/Beverly.wav";
    case Location::kOneName: return "Beverly.wav";
  }
  return std::string();
}

struct FileSpec {
  const char* name;
  int channels;
};
constexpr FileSpec kFiles[] = {{"stereo", 2}, {"six", 6}};

// A sound descriptor of channels at 48 kHz; located at url unless empty.
int Descriptor(AafFixture& f, int channels, const std::string& url) {
  const int descriptor = f.w.Create(aaf::WAVEDescriptor::kClass);
  f.w.SetRational(descriptor, aaf::FileDescriptor::SampleRate, k48k);
  f.w.SetInt(descriptor, aaf::FileDescriptor::Length, kFrames);
  f.w.SetBytes(descriptor, aaf::WAVEDescriptor::Summary,
               velm::aafimport::WavHeader(channels, 48000, 16, false, 0));
  if (!url.empty()) {
    const int locator = f.w.Create(aaf::NetworkLocator::kClass);
    f.w.SetString(locator, aaf::NetworkLocator::URLString, url);
    f.w.Append(descriptor, aaf::EssenceDescriptor::Locator, locator);
  }
  return descriptor;
}

// A source mob with one sound slot per entry of plays: {mob, slot} it plays
// (a null mob for the end of the chain), with physical track numbers tracks.
MobId SourceMob(AafFixture& f, const std::string& name, int descriptor,
                const std::vector<std::pair<MobId, int>>& plays, const std::vector<int>& tracks) {
  const MobId id = f.NewMobId();
  const int mob = f.Mob(aaf::SourceMob::kClass, id, name);
  f.w.SetRef(mob, aaf::SourceMob::EssenceDescription, descriptor);
  for (size_t i = 0; i < plays.size(); ++i) {
    f.Slot(mob, int(i) + 1, k48k, f.SourceClip(kFrames, plays[i].first, plays[i].second), nullptr,
           tracks[i]);
  }
  return id;
}

std::vector<int> Count(int from, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

// The {mob, slot} each of the eight master slots plays.
std::vector<std::pair<MobId, int>> BuildChain(AafFixture& f, Chain chain, Location location) {
  std::vector<std::pair<MobId, int>> plays;
  std::vector<std::pair<MobId, int>> through;  // for the source mob in between
  for (const FileSpec& file : kFiles) {
    const std::string url = UrlOf(location, file.name);
    const int n = file.channels;
    switch (chain) {
      case Chain::kSharedSlot: {
        // Its one slot's own track number says nothing.
        const MobId id = SourceMob(f, file.name, Descriptor(f, n, url), {{MobId{}, 0}}, {2});
        for (int c = 0; c < n; ++c) plays.push_back({id, 1});
        break;
      }
      case Chain::kSourcePerSlot: {
        const int import = f.w.Create(aaf::ImportDescriptor::kClass);
        const MobId imported = SourceMob(f, std::string(file.name) + " import", import,
                                         std::vector<std::pair<MobId, int>>(size_t(n), {MobId{}, 0}),
                                         Count(1, n));
        for (int c = 1; c <= n; ++c)
          plays.push_back({SourceMob(f, file.name, Descriptor(f, n, url), {{imported, c}}, {1}), 1});
        break;
      }
      case Chain::kThroughSourceToChannelSlots: {
        const MobId id = SourceMob(f, file.name, Descriptor(f, n, url),
                                   std::vector<std::pair<MobId, int>>(size_t(n), {MobId{}, 0}),
                                   Count(1, n));
        for (int c = 1; c <= n; ++c) through.push_back({id, c});
        break;
      }
      case Chain::kThroughSourceToSharedSlot: {
        const MobId id = SourceMob(f, file.name, Descriptor(f, n, url), {{MobId{}, 0}}, {1});
        for (int c = 1; c <= n; ++c) through.push_back({id, 1});
        break;
      }
    }
  }
  if (!through.empty()) {
    // No location: the media is the files below.
    const MobId linked = SourceMob(f, "linked source", Descriptor(f, 8, ""), through, Count(1, 8));
    for (int k = 1; k <= 8; ++k) plays.push_back({linked, k});
  }
  return plays;
}

// Each track's clips as (file name, channel) pairs, channel -1 for all.
std::vector<std::vector<std::pair<std::string, int>>> TrackClips(const std::string& xml) {
  pugi::xml_document doc;
  doc.load_string(xml.c_str());
  std::vector<std::vector<std::pair<std::string, int>>> tracks;
  for (pugi::xml_node lanes :
       doc.child("Project").child("Arrangement").child("Lanes").children("Lanes")) {
    std::vector<std::pair<std::string, int>> clips;
    for (pugi::xml_node clip : lanes.child("Clips").children("Clip")) {
      pugi::xml_node audio = clip.child("Audio");
      clips.emplace_back(velm::FileName(audio.child("File").attribute("path").value()),
                         audio.attribute("xChannel").as_int(-1));
    }
    tracks.push_back(clips);
  }
  return tracks;
}

TEST(SharedMultichannelSource, EachTrackPlaysTheChannelTheChainNames) {
  const struct {
    const char* what;
    Chain chain;
  } cases[] = {
      {"master slots share one slot", Chain::kSharedSlot},
      {"a source per slot from one channel each", Chain::kSourcePerSlot},
      {"through a source to a slot per channel", Chain::kThroughSourceToChannelSlots},
      {"through a source to one shared slot", Chain::kThroughSourceToSharedSlot},
  };
  const struct {
    const char* what;
    Location location;
  } locations[] = {
      {"own paths", Location::kOwnPaths},
      {"one path", Location::kOnePath},
      {"one file name", Location::kOneName},
  };
  for (const auto& c : cases) {
    for (const auto& l : locations) {
      SCOPED_TRACE(std::string(c.what) + ", " + l.what);
      AafFixture f("Avid Technology, Inc.", "Avid Media Composer");
      const std::vector<std::pair<MobId, int>> plays = BuildChain(f, c.chain, l.location);
      const MobId masterId = f.NewMobId();
      const int master = f.Mob(aaf::MasterMob::kClass, masterId, "linked");
      // Slots listed out of track order: track numbers give the order.
      for (int track : {2, 1, 3, 4, 8, 5, 6, 7}) {
        const auto& [mob, slot] = plays[size_t(track - 1)];
        f.Slot(master, track, k48k, f.SourceClip(kFrames, mob, slot), nullptr, track);
      }
      const int comp = f.Composition(f.NewMobId(), "sequence", aaf::UsageType::Usage_TopLevel);
      for (int track = 1; track <= 8; ++track) {
        f.Slot(comp, track, k48k, f.Sequence({f.SourceClip(kFrames, masterId, track)}, kFrames),
               nullptr, track);
      }
      const std::string dir = testsupport::ScratchDir("shared-channels");
      const std::string path = velm::JoinPath(dir, "linked.aaf");
      std::string error;
      ASSERT_TRUE(f.Write(path, error)) << error;
      velm::ConvertOptions convertOptions;
      convertOptions.mediaFolder = velm::JoinPath(dir, "media");
      velm::ConvertReport report;
      velm::aafimport::Importer importer(path, convertOptions, velm::AafImportOptions(), report);
      std::string xml;
      ASSERT_TRUE(importer.Build(xml, error)) << error;
      const auto tracks = TrackClips(xml);
      ASSERT_EQ(tracks.size(), 8u);
      for (int t = 0; t < 8; ++t) {
        ASSERT_EQ(tracks[t].size(), 1u) << "track " << t + 1;
        const char* own = t < 2 ? "stereo.wav" : "six.wav";
        const std::string file = l.location == Location::kOwnPaths ? own : "Beverly.wav";
        EXPECT_EQ(tracks[t][0].first, file) << "track " << t + 1;
        EXPECT_EQ(tracks[t][0].second, t < 2 ? t : t - 2) << "track " << t + 1;
      }
      for (const std::string& w : report.warnings) ADD_FAILURE() << w;
    }
  }
}

// Two source mobs without media of their own, each passing on to the other:
// the chain ends with a warning, not a hang.
TEST(SharedMultichannelSource, SourceMobsPassingOnToEachOtherEndTheChain) {
  AafFixture f;
  const MobId a = f.NewMobId(), b = f.NewMobId();
  for (const auto& [id, next] : {std::pair<MobId, MobId>{a, b}, {b, a}}) {
    const int mob = f.Mob(aaf::SourceMob::kClass, id, "loop");
    f.w.SetRef(mob, aaf::SourceMob::EssenceDescription, Descriptor(f, 2, ""));
    f.Slot(mob, 1, k48k, f.SourceClip(kFrames, next, 1), nullptr, 1);
  }
  const MobId masterId = f.NewMobId();
  f.Slot(f.Mob(aaf::MasterMob::kClass, masterId, "loop"), 1, k48k, f.SourceClip(kFrames, a, 1));
  const int comp = f.Composition(f.NewMobId(), "sequence", aaf::UsageType::Usage_TopLevel);
  f.Slot(comp, 1, k48k, f.SourceClip(kFrames, masterId, 1));
  const std::string path = velm::JoinPath(testsupport::ScratchDir("source-loop"), "loop.aaf");
  std::string error;
  ASSERT_TRUE(f.Write(path, error)) << error;
  velm::ConvertOptions convertOptions;
  velm::ConvertReport report;
  std::string xml;
  ASSERT_TRUE(velm::AafToProjectXml(path, convertOptions, velm::AafImportOptions(), xml, report, error))
      << error;
  EXPECT_EQ(report.warnings,
            std::vector<std::string>{
                "Some clips have no audio file (only tape or import sources) and were skipped"});
}

}  // namespace
