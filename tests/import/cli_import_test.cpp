// The velmora import command, run as a process when it has been built.
#include <gtest/gtest.h>

#include <cstdio>

#include "aaf/model_ids.h"
#include "aaf_fixture.h"
#include "support/run_program.h"
#include "test_support.h"

namespace {

std::string Velmora() { return velm::FileExists(VELMORA_PATH) ? VELMORA_PATH : std::string(); }

struct CommandResult {
  int status = -1;
  std::string out, err;
};

// Runs velmora with the arguments in dir; output lines end in "\n" whatever
// the system writes.
CommandResult RunCommand(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> command = {Velmora()};
  command.insert(command.end(), args.begin(), args.end());
  testsupport::RunOptions options;
  options.folder = dir;
  const testsupport::ProgramRun run = testsupport::RunProgram(command, options);
  return {run.status, testsupport::UnixLines(run.out), testsupport::UnixLines(run.err)};
}

TEST(CliImport, WritesProjectXmlAndSummary) {
  if (Velmora().empty()) GTEST_SKIP() << "velmora not built";
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not available";
  const std::string dir = testsupport::ScratchDir("cli");
  const CommandResult r = RunCommand({"import", corpus + "/aaf/PR_WAV_Internal.aaf", "-o", "out.rpp",
                                      "--media-folder", "media", "--xml", "out.xml"},
                                     dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("AAF import: PR_WAV_Internal.aaf\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Exported by Premiere Pro 23.5.0. 1 tracks, 1 items.\n"), std::string::npos)
      << r.out;
  // A relative media folder is taken from the current folder.
  EXPECT_NE(r.out.find("Embedded media extracted to: " + dir + "/media\n"), std::string::npos)
      << r.out;
  // Its picture track holds no clip: nothing was left out.
  EXPECT_EQ(r.out.find("Not converted:"), std::string::npos) << r.out;
  std::vector<uint8_t> rpp;
  ASSERT_TRUE(velm::ReadFileBytes(dir + "/out.rpp", rpp));
  const std::string text(rpp.begin(), rpp.end());
  EXPECT_EQ(text.rfind("<REAPER_PROJECT", 0), 0u);
  EXPECT_NE(text.find(dir + "/media/"), std::string::npos) << "media referenced by absolute path";
  // The essence is named after its file: the name keeps one extension.
  EXPECT_TRUE(velm::FileExists(dir + "/media/1000hz-18dbs16b44.1k.wav"));
  EXPECT_TRUE(velm::FileExists(dir + "/out.xml"));
  EXPECT_FALSE(velm::FileExists(dir + "/out.rpp.tmp"));
}

// As Premiere writes it: the first composition's only clip plays a mob the
// file does not hold, the second holds the audio (and a picture track).
// `info` lists both with what they hold; `import` takes the second unless
// told otherwise.
TEST(CliImport, SeveralTopLevelCompositions) {
  if (Velmora().empty()) GTEST_SKIP() << "velmora not built";
  const std::string dir = testsupport::ScratchDir("cli-compositions");
  namespace aaf = velm::aaf;
  constexpr velm::AafRational k25{25, 1};
  testsupport::AafFixture f("Adobe Systems", "Premiere Pro");
  const velm::MobId media = f.MasterWithFile("file:///nowhere/music.wav", 1, 48000 * 60, "music");
  const int first = f.Composition(f.NewMobId(), "Sequence 01", aaf::UsageType::Usage_TopLevel);
  f.Slot(first, 1, k25, f.Sequence({f.SourceClip(50, f.NewMobId(), 1)}, 50), "A1", 1);
  const int second = f.Composition(f.NewMobId(), "Sequence 02", aaf::UsageType::Usage_TopLevel);
  std::vector<int> clips;
  for (int i = 0; i < 76; ++i) clips.push_back(f.SourceClip(25, media, 1, i * 25));
  f.Slot(second, 1, k25, f.Sequence(clips, 76 * 25), "A1", 1);
  f.Slot(second, 2, k25, f.Sequence({f.Filler(100, aaf::kDataDefPicture)}, 100, aaf::kDataDefPicture),
         "V1", 1);
  std::string error;
  ASSERT_TRUE(f.Write(dir + "/premiere.aaf", error)) << error;

  const CommandResult info = RunCommand({"info", "premiere.aaf"}, dir);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Top-level compositions (import --composition NUMBER):\n"
                          "    1. \"Sequence 01\" 0:02, 1 audio track, 0 video tracks, 1 audio clip (1 missing)\n"
                          "  * 2. \"Sequence 02\" 1:16, 1 audio track, 1 video track, 76 audio clips\n"),
            std::string::npos)
      << info.out;

  const struct {
    std::vector<std::string> options;
    int status;
    const char* said;  // in the summary, or on standard error when status is 1
  } cases[] = {
      {{}, 0, "1 tracks, 76 items.\nThe AAF file holds 2 top-level compositions; imported "
              "\"Sequence 02\"; left out: \"Sequence 01\" 0:02, 1 audio track, 0 video tracks, "
              "1 audio clip (1 missing).\n"},
      {{"--composition", "1"}, 0, "Warning: no audio item was imported.\n"},
      {{"--composition", "Sequence 02"}, 0, "1 tracks, 76 items.\n"},
      {{"--composition", "3"}, 1, "The AAF file holds no composition named or numbered \"3\"; it holds:\n"
                             "  1. \"Sequence 01\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? std::string("no option") : c.options.back());
    std::vector<std::string> args = {"import", "premiere.aaf", "-o", "out.rpp"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CommandResult r = RunCommand(args, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
  }
}

// A master-clip export: no composition, each clip placed by its timecode.
TEST(CliImport, ClipExportWithoutComposition) {
  if (Velmora().empty()) GTEST_SKIP() << "velmora not built";
  const std::string dir = testsupport::ScratchDir("cli-clips");
  testsupport::AafFixture f("Avid Technology, Inc.", "Avid Media Composer");
  f.MasterWithFile("file:///nowhere/a.wav", 1, 48000 * 2, "a");
  f.MasterWithFile("file:///nowhere/b.wav", 2, 48000 * 3, "b");
  std::string error;
  ASSERT_TRUE(f.Write(dir + "/clips.aaf", error)) << error;
  const CommandResult info = RunCommand({"info", "clips.aaf"}, dir);
  EXPECT_NE(info.out.find("No composition: an import takes the 2 master clips, at their timecode "
                          "(end to end without)\n"),
            std::string::npos)
      << info.out;
  const CommandResult r = RunCommand({"import", "clips.aaf", "-o", "out.rpp"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 tracks, 2 items.\nThe AAF file was imported as master clips, not a "
                       "sequence: 2 clips, laid end to end.\n"),
            std::string::npos)
      << r.out;
}

TEST(CliImport, FailuresAndUsage) {
  if (Velmora().empty()) GTEST_SKIP() << "velmora not built";
  const std::string dir = testsupport::ScratchDir("cli-fail");
  {
    velm::FilePtr f(velm::OpenFile(dir + "/text.aaf", "wb"));
    std::fputs("not an AAF file at all", f.get());
  }
  CommandResult r = RunCommand({"import", "text.aaf"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "velmora: AAF import failed: text.aaf\n"
            "not a compound file (AAF files are Microsoft structured storage)\n");
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(velm::FileExists(dir + "/text.RPP"));
  EXPECT_FALSE(velm::FileExists(dir + "/text.RPP.tmp"));

  // A failed import leaves a project already at the target as it was.
  const std::string kept = "<REAPER_PROJECT 0.1 \"kept\" 0\n>\n";
  {
    velm::FilePtr f(velm::OpenFile(dir + "/kept.RPP", "wb"));
    std::fputs(kept.c_str(), f.get());
  }
  EXPECT_EQ(RunCommand({"import", "text.aaf", "-o", "kept.RPP"}, dir).status, 1);
  std::vector<uint8_t> after;
  EXPECT_TRUE(velm::ReadFileBytes(dir + "/kept.RPP", after));
  EXPECT_EQ(std::string(after.begin(), after.end()), kept);
  EXPECT_FALSE(velm::FileExists(dir + "/kept.RPP.tmp"));

  EXPECT_EQ(RunCommand({"import"}, dir).status, 2);
  EXPECT_EQ(RunCommand({"import", "a.aaf", "--bogus"}, dir).status, 2);
  EXPECT_EQ(RunCommand({"import", "a.aaf", "-o"}, dir).status, 2);
  r = RunCommand({"import", "--help"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: velmora import FILE.aaf", 0), 0u);
}

}  // namespace
