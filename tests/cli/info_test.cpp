// Runs the built velmora info command on corpus files and on written files,
// and checks what it reports against the independent listings.
#include <gtest/gtest.h>

#include "run_velmora.h"
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "aaf/aaf_writer.h"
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
    if (!velm::FileExists(std::string(VELM_BINARY_DIR) + "/cli/velmora")) GTEST_SKIP() << "velmora is not built";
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
    const CommandRun run = Velmora("info '" + path + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Written by:  " + ListingValue(listing, "CompanyName") + ", " +
                           ListingValue(listing, "ProductName")),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Imported composition: \"" + ListingValue(listing, "Composition Name") + "\""),
              std::string::npos)
        << run.out;
    const std::string expected = ReadText(listing);
    EXPECT_EQ(Count(run.out, " sound        "), Count(expected, "AudioTrack[")) << run.out;
    EXPECT_EQ(Count(run.out, c.where), Count(expected, "\n Audio[")) << run.out;

    const CommandRun json = Velmora("info --json '" + path + "'");
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(Count(json.out, "\"kind\": \"sound\""), Count(expected, "AudioTrack[")) << json.out;
  }
}

TEST_F(InfoCommand, JsonEscapesNamesAndCountsMobs) {
  const std::string path = velm::JoinPath(velm::TempDirectory(), "velm_info_escapes.aaf");
  velm::AafWriter w;
  const int header = w.Create("Header");
  const int content = w.Create("ContentStorage");
  w.SetRef(header, "Content", content);
  const int ident = w.Create("Identification");
  w.SetString(ident, "CompanyName", "Velmora");
  w.SetString(ident, "ProductName", "tab\there");
  w.Append(header, "IdentificationList", ident);
  const char* names[] = {"Sub \"clip\"", "Main \\ mix\n\x01"};
  int comps[2];
  for (int i = 0; i < 2; ++i) {
    comps[i] = w.Create("CompositionMob");
    velm::MobId id{};
    id[0] = uint8_t(i + 1);
    w.SetMobId(comps[i], "MobID", id);
    w.SetString(comps[i], "Name", names[i]);
    w.Insert(content, "Mobs", comps[i]);
  }
  // The second composition plays the first, so the second is the top level.
  const int slot = w.Create("TimelineMobSlot");
  w.SetRational(slot, "EditRate", {25, 1});
  w.Append(comps[1], "Slots", slot);
  const int clip = w.Create("SourceClip");
  velm::MobId inner{};
  inner[0] = 1;
  w.SetMobId(clip, "SourceID", inner);
  w.SetRef(slot, "Segment", clip);
  std::string error;
  ASSERT_TRUE(w.Write(path, header, error)) << error;

  const CommandRun run = Velmora("info --json '" + path + "'");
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

TEST_F(InfoCommand, UnreadableFilesAndUsage) {
  const std::string notAaf = velm::JoinPath(velm::TempDirectory(), "velm_info_not.aaf");
  {
    velm::FilePtr f(velm::OpenFile(notAaf, "wb"));
    ASSERT_TRUE(f);
    std::fputs("RIFF....WAVE", f.get());
  }
  CommandRun run = Velmora("info '" + notAaf + "'");
  velm::RemoveFile(notAaf);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "velmora: " + notAaf +
                         ": not a compound file (AAF files are Microsoft structured storage)\n");

  run = Velmora("info /nonexistent/velm.aaf --json");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "velmora: /nonexistent/velm.aaf: cannot open /nonexistent/velm.aaf\n");

  EXPECT_EQ(Velmora("info").status, 2);
  EXPECT_EQ(Velmora("info a.aaf b.aaf").status, 2);
  run = Velmora("info --help");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "usage: velmora info FILE.aaf [--json]\n");
}

}  // namespace
