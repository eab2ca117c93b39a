// The velmora import command, run as a process when it has been built.
#include <gtest/gtest.h>

#include <cstdio>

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
  EXPECT_TRUE(velm::FileExists(dir + "/out.xml"));
  EXPECT_FALSE(velm::FileExists(dir + "/out.rpp.tmp"));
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
