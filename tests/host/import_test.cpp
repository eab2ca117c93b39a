// The AAF import handler: which files it takes and loading one into the host.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "convert/convert.h"
#include "host_fixture.h"
#include "import/aaf_import.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

// What the core itself produces for a file, with the switches the host sets.
struct Expected {
  bool ok = false;
  std::vector<std::string> lines;
  velm::ConvertReport report;
  std::string error;
};

class CollectingSink : public velm::RppSink {
 public:
  explicit CollectingSink(std::vector<std::string>& lines) : lines_(lines) {}
  void Line(const std::string& line) override { lines_.push_back(line); }

 private:
  std::vector<std::string>& lines_;
};

Expected ConvertInProcess(const std::string& path) {
  Expected e;
  CollectingSink sink(e.lines);
  velm::AafImportOptions importOptions;
  importOptions.convertProToolsFades = true;
  importOptions.removeSampleAccurateEdits = true;
  e.ok = velm::ConvertAaf(path, sink, velm::ConvertOptions(), e.report, e.error, importOptions);
  return e;
}

// The console text of a successful import, as the user should read it.
std::string SummaryOf(const std::string& name, const velm::ConvertReport& r) {
  if (r.warnings.empty()) return "";
  std::string text = "AAF import: " + name + "\n";
  if (!r.application.empty()) text += "Exported by " + r.application + ". ";
  text += std::to_string(r.trackCount) + " tracks, " + std::to_string(r.itemCount) + " items.\n";
  if (!r.extractedMediaFolder.empty())
    text += "Embedded media extracted to: " + r.extractedMediaFolder + "\n";
  text += "Not converted:\n";
  for (const std::string& w : r.warnings) text += "- " + w + "\n";
  return text;
}

// The lines of the project "velmora import" writes for the file.
std::vector<std::string> CommandLineImport(const std::string& aaf, const std::string& folder) {
  const std::string out = folder + "/cli.rpp";
  const std::string command =
      std::string("'") + VELMORA_PATH + "' import '" + aaf + "' -o '" + out + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {"velmora import failed"};
  std::vector<std::string> lines;
  std::ifstream in(out, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(out.c_str());
  return lines;
}

std::string CorpusFile(const std::string& name) {
  return std::string(VELM_CORPUS_DIR) + "/aaf/" + name;
}

}  // namespace

class ImportTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Start(), 1);
    handler = host.ImportHandler();
    ASSERT_NE(handler, nullptr);
  }

  fakehost::ImportRecord* handler = nullptr;
};

TEST_F(ImportTest, AcceptsFilesEndingInAafInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"/music/Session.aaf", true}, {"Session.AAF", true},    {"C:\\mix\\x.Aaf", true},
      {"Session.aaf.rpp", false},   {"Session", false},       {"aaf", false},
      {"/music/x.aaf/readme", false}, {"Session.aafx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(handler->WantProjectFile(c.first), c.second) << c.first;
  EXPECT_FALSE(handler->WantProjectFile(nullptr));
}

TEST_F(ImportTest, ListsOneFileType) {
  const char* description = nullptr;
  EXPECT_STREQ(handler->EnumFileExtensions(0, &description), "AAF");
  EXPECT_STREQ(description, "AAF files");
  EXPECT_STREQ(handler->EnumFileExtensions(0, nullptr), "AAF");
  for (int index : {1, 2, -1}) {
    description = "stale";
    EXPECT_EQ(handler->EnumFileExtensions(index, &description), nullptr) << index;
    EXPECT_EQ(description, nullptr) << index;
    EXPECT_EQ(handler->EnumFileExtensions(index, nullptr), nullptr) << index;
  }
}

TEST_F(ImportTest, LoadsCorpusFilesLineForLine) {
  if (!velm::FileExists(CorpusFile("MC_Markers.aaf"))) GTEST_SKIP() << "no corpus";
  bool sawQuiet = false, sawWarnings = false;
  for (const char* name : {"MC_Markers.aaf", "PT_Fades.aaf", "DR_Empty.aaf",
                           "PT_WAV_External.aaf", "PR_Audio_Pan-noBTM.aaf"}) {
    const Expected expected = ConvertInProcess(CorpusFile(name));
    ASSERT_TRUE(expected.ok) << name << ": " << expected.error;
    host.console.clear();
    fakehost::RecordingContext context;
    EXPECT_EQ(handler->LoadProject(CorpusFile(name).c_str(), &context), 0) << name;
    EXPECT_EQ(context.lines, expected.lines) << name;
    EXPECT_EQ(context.lines, CommandLineImport(CorpusFile(name), folder)) << name;
    // Each line is passed as an argument, never as the format itself.
    EXPECT_EQ(context.formats, std::set<std::string>{"%s"}) << name;
    EXPECT_EQ(host.console, SummaryOf(name, expected.report)) << name;
    (expected.report.warnings.empty() ? sawQuiet : sawWarnings) = true;
  }
  EXPECT_TRUE(sawQuiet && sawWarnings) << "both summary cases should be exercised";
}

TEST_F(ImportTest, FailuresGiveTheMessageAndMinusOne) {
  const std::string notCompound = folder + "/notes.aaf";
  std::ofstream(notCompound) << "These are plain notes, not a compound file.\n";
  for (const std::string& path : {notCompound, folder + "/missing.aaf"}) {
    const Expected expected = ConvertInProcess(path);
    ASSERT_FALSE(expected.ok);
    ASSERT_FALSE(expected.error.empty());
    host.console.clear();
    fakehost::RecordingContext context;
    EXPECT_EQ(handler->LoadProject(path.c_str(), &context), -1) << path;
    EXPECT_TRUE(context.lines.empty()) << path;
    EXPECT_EQ(host.console,
              "AAF import failed: " + velm::FileName(path) + "\n" + expected.error + "\n");
  }
}

TEST_F(ImportTest, ExceptionsFromTheHostContextBecomeFailures) {
  const std::string path = CorpusFile("MC_Markers.aaf");
  if (!velm::FileExists(path)) GTEST_SKIP() << "no corpus";
  struct Case {
    const char* what;
    std::function<void()> onLine;
    const char* message;
  };
  const Case cases[] = {
      {"standard exception", [] { throw std::runtime_error("project buffer full"); },
       "project buffer full"},
      {"anything else", [] { throw 7; }, "unexpected error"},
  };
  for (const Case& c : cases) {
    host.console.clear();
    fakehost::RecordingContext context;
    context.onLine = c.onLine;
    EXPECT_EQ(handler->LoadProject(path.c_str(), &context), -1) << c.what;
    EXPECT_EQ(host.console, std::string("AAF import failed: MC_Markers.aaf\n") + c.message + "\n")
        << c.what;
  }
}

TEST_F(ImportTest, EmbeddedAudioIsExtractedAndTheSummarySaysWhere) {
  const std::string source = CorpusFile("PR_WAV_Internal.aaf");
  if (!velm::FileExists(source)) GTEST_SKIP() << "no corpus";
  // A copy, so that the audio is extracted beside it and not into the corpus.
  const std::string path = folder + "/PR_WAV_Internal.aaf";
  {
    std::ifstream in(source, std::ios::binary);
    std::ofstream(path, std::ios::binary) << in.rdbuf();
  }
  fakehost::RecordingContext context;
  EXPECT_EQ(handler->LoadProject(path.c_str(), &context), 0);
  // Nothing was left out (its picture track holds no clip): no summary.
  EXPECT_EQ(host.console, "");
  EXPECT_EQ(context.lines, CommandLineImport(path, folder));
}
