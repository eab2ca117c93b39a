// Runs the built velmora info command on corpus files and on written files,
// and checks what it reports against the independent listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "aaf/aaf_writer.h"
#include "aaf/definitions.h"
#include "run_velmora.h"
#include "support/temp_folder.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Value of "Key : value" in a listing, first occurrence.
std::string ListingValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(" : ");
    if (colon == std::string::npos) continue;
    std::string k = line.substr(0, colon);
    k.erase(0, k.find_first_not_of(' '));
    k.erase(k.find_last_not_of(' ') + 1);
    if (k == key) return line.substr(colon + 3);
  }
  return "";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InfoCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VelmoraBuilt()) GTEST_SKIP() << "velmora is not built";
  }
};

TEST_F(InfoCommand, AgreesWithTheListingsOfFourApplications) {
  const std::string corpus = VELM_CORPUS_DIR;
  struct Case {
    const char* file;
    const char* where;  // how its media is reached
  } cases[] = {
      {"PT_WAV_External.aaf", "file://"},
      {"MC_Fades.aaf", "file://"},
      {"PR_WAV_Internal.aaf", "embedded, "},
      {"DR_Mono_Clip_Positioning.aaf", "file://"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = corpus + "/aaf/" + c.file;
    const std::string listing = corpus + "/expected/" + c.file + ".expected";
    if (!velm::FileExists(path) || !velm::FileExists(listing)) GTEST_SKIP() << "no corpus";
    const CommandRun run = Velmora({"info", path});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Written by:  " + ListingValue(listing, "CompanyName") + ", " +
                           ListingValue(listing, "ProductName")),
              std::string::npos)
        << run.out;
    // A version the file leaves unknown leaves no space behind the product.
    const size_t writtenBy = run.out.find("Written by:");
    EXPECT_NE(run.out[run.out.find('\n', writtenBy) - 1], ' ') << run.out;
    EXPECT_NE(run.out.find("Imported composition: \"" + ListingValue(listing, "Composition Name") + "\""),
              std::string::npos)
        << run.out;
    const std::string expected = ReadText(listing);
    EXPECT_EQ(Count(run.out, " sound        "), Count(expected, "AudioTrack[")) << run.out;
    EXPECT_EQ(Count(run.out, c.where), Count(expected, "\n Audio[")) << run.out;

    const CommandRun json = Velmora({"info", "--json", path});
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(Count(json.out, "\"kind\": \"sound\""), Count(expected, "AudioTrack[")) << json.out;
  }
}

TEST_F(InfoCommand, JsonEscapesNamesAndCountsMobs) {
  const std::string path = velm::JoinPath(velm::TempDirectory(), "velm_info_escapes.aaf");
  velm::AafWriter w;
  const int header = w.Create(velm::aaf::Header::kClass);
  const int content = w.Create(velm::aaf::ContentStorage::kClass);
  w.SetRef(header, velm::aaf::Header::Content, content);
  const int ident = w.Create(velm::aaf::Identification::kClass);
  w.SetString(ident, velm::aaf::Identification::CompanyName, "Velmora");
  w.SetString(ident, velm::aaf::Identification::ProductName, "tab\there");
  w.Append(header, velm::aaf::Header::IdentificationList, ident);
  const char* names[] = {"Sub \"clip\"", "Main \\ mix\n\x01"};
  int comps[2];
  for (int i = 0; i < 2; ++i) {
    comps[i] = w.Create(velm::aaf::CompositionMob::kClass);
    velm::MobId id{};
    id[0] = uint8_t(i + 1);
    w.SetMobId(comps[i], velm::aaf::Mob::MobID, id);
    w.SetString(comps[i], velm::aaf::Mob::Name, names[i]);
    w.Insert(content, velm::aaf::ContentStorage::Mobs, comps[i]);
  }
  // The second composition plays the first, so the second is the top level.
  const int slot = w.Create(velm::aaf::TimelineMobSlot::kClass);
  w.SetRational(slot, velm::aaf::TimelineMobSlot::EditRate, {25, 1});
  w.Append(comps[1], velm::aaf::Mob::Slots, slot);
  const int clip = w.Create(velm::aaf::SourceClip::kClass);
  velm::MobId inner{};
  inner[0] = 1;
  w.SetMobId(clip, velm::aaf::SourceReference::SourceID, inner);
  w.SetRef(slot, velm::aaf::MobSlot::Segment, clip);
  std::string error;
  ASSERT_TRUE(w.Write(path, header, error)) << error;

  const CommandRun run = Velmora({"info", "--json", path});
  velm::RemoveFile(path);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\"product\": \"tab\\there\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"name\": \"Sub \\\"clip\\\"\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"composition\": {\"name\": \"Main \\\\ mix\\n\\u0001\", \"index\": 1"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"sourceClips\": 1"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"mobs\": {\"CompositionMob\": 2}"), std::string::npos) << run.out;
}

// Two compositions without usage codes: the second plays the first, but from
// deeper down than the import follows references. The import then sees two
// unplayed compositions and takes the first; info must name the same one and
// show its slots with the import's kinds.
TEST_F(InfoCommand, NamesTheCompositionTheImportTakesBeyondTheReferenceDepth) {
  const testsupport::TempFolder scratch("velm-info-deep-");
  const std::string dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  const std::string path = velm::JoinPath(dir, "deep.aaf");
  velm::AafWriter w;
  const int header = w.Create(velm::aaf::Header::kClass);
  const int content = w.Create(velm::aaf::ContentStorage::kClass);
  w.SetRef(header, velm::aaf::Header::Content, content);
  const char* names[] = {"Played deep down", "Player"};
  int comps[2];
  for (int i = 0; i < 2; ++i) {
    comps[i] = w.Create(velm::aaf::CompositionMob::kClass);
    velm::MobId id{};
    id[0] = uint8_t(i + 1);
    w.SetMobId(comps[i], velm::aaf::Mob::MobID, id);
    w.SetString(comps[i], velm::aaf::Mob::Name, names[i]);
    w.Insert(content, velm::aaf::ContentStorage::Mobs, comps[i]);
  }
  // The first composition: one sound slot.
  const int soundSlot = w.Create(velm::aaf::TimelineMobSlot::kClass);
  w.SetRational(soundSlot, velm::aaf::TimelineMobSlot::EditRate, {25, 1});
  w.SetString(soundSlot, velm::aaf::MobSlot::SlotName, "Dialogue");
  const int soundSequence = w.Create(velm::aaf::Sequence::kClass);
  w.SetWeakRef(soundSequence, velm::aaf::Component::DataDefinition, velm::aaf::kDataDefSound);
  w.SetRef(soundSlot, velm::aaf::MobSlot::Segment, soundSequence);
  w.Append(comps[0], velm::aaf::Mob::Slots, soundSlot);
  // The second: a source clip of the first below 250 nested sequences.
  const int slot = w.Create(velm::aaf::TimelineMobSlot::kClass);
  w.SetRational(slot, velm::aaf::TimelineMobSlot::EditRate, {25, 1});
  w.Append(comps[1], velm::aaf::Mob::Slots, slot);
  int outer = w.Create(velm::aaf::Sequence::kClass);
  w.SetRef(slot, velm::aaf::MobSlot::Segment, outer);
  for (int level = 0; level < 250; ++level) {
    const int inner = w.Create(velm::aaf::Sequence::kClass);
    w.Append(outer, velm::aaf::Sequence::Components, inner);
    outer = inner;
  }
  const int clip = w.Create(velm::aaf::SourceClip::kClass);
  velm::MobId played{};
  played[0] = 1;
  w.SetMobId(clip, velm::aaf::SourceReference::SourceID, played);
  w.Append(outer, velm::aaf::Sequence::Components, clip);
  std::string error;
  ASSERT_TRUE(w.Write(path, header, error)) << error;

  const CommandRun info = Velmora({"info", "--json", path}, StandardError::kDropped);
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("\"composition\": {\"name\": \"Played deep down\", \"index\": 0"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("\"kind\": \"sound\", \"name\": \"Dialogue\""), std::string::npos)
      << info.out;

  // The import takes that composition: its one sound slot becomes the track.
  const std::string rpp = velm::JoinPath(dir, "deep.RPP");
  const CommandRun import = Velmora({"import", path, "-o", rpp});
  EXPECT_EQ(import.status, 0) << import.out;
  const std::string project = ReadText(rpp);
  EXPECT_EQ(Count(project, "<TRACK"), 1u) << project;
  EXPECT_NE(project.find("NAME \"Dialogue\""), std::string::npos) << project;
}

TEST_F(InfoCommand, UnreadableFilesAndUsage) {
  const std::string notAaf = velm::JoinPath(velm::TempDirectory(), "velm_info_not.aaf");
  {
    velm::FilePtr f(velm::OpenFile(notAaf, "wb"));
    ASSERT_TRUE(f);
    std::fputs("RIFF....WAVE", f.get());
  }
  CommandRun run = Velmora({"info", notAaf});
  velm::RemoveFile(notAaf);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "velmora: " + notAaf +
                         ": not a compound file (AAF files are Microsoft structured storage)\n");

  run = Velmora({"info", "/nonexistent/velm.aaf", "--json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "velmora: /nonexistent/velm.aaf: cannot open /nonexistent/velm.aaf\n");

  EXPECT_EQ(Velmora({"info"}).status, 2);
  EXPECT_EQ(Velmora({"info", "a.aaf", "b.aaf"}).status, 2);
  run = Velmora({"info", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "usage: velmora info FILE.aaf [--json]\n");
}

}  // namespace
