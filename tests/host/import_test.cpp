// The AAF import handler: which files it takes and loading one into the host.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "aaf/aaf_writer.h"
#include "aaf/definitions.h"
#include "convert/convert.h"
#include "host_fixture.h"
#include "import/aaf_import.h"
#include "import/riff_chunks.h"
#include "support/run_program.h"
#include "support/this_process.h"
#include "two_compositions.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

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
// (nothing when the import has nothing to tell).
std::string SummaryOf(const std::string& name, const velm::ConvertReport& r) {
  if (!velm::ImportSummaryWanted(r)) return "";
  return velm::FormatImportSummary("AAF import", name, r);
}

// The lines of the project "velmora import" writes for the file.
std::vector<std::string> CommandLineImport(const std::string& aaf, const std::string& folder) {
  const std::string out = folder + "/cli.rpp";
  testsupport::RunOptions quiet;
  quiet.errors = testsupport::ErrorOutput::kDropped;
  if (testsupport::RunProgram({VELMORA_PATH, "import", aaf, "-o", out}, quiet).status != 0)
    return {"velmora import failed"};
  std::vector<std::string> lines;
  std::ifstream in(out, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(out.c_str());
  return lines;
}

// A corpus file as the host names it: a full path in the system's own form
// (REAPER on Windows hands over "Z:\\corpus\\aaf\\x.aaf").
std::string CorpusFile(const std::string& name) {
  std::string path = velm::platform::AbsolutePath(std::string(VELM_CORPUS_DIR) + "/aaf/" + name);
  if (testsupport::OnWindows()) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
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
    (velm::ImportSummaryWanted(expected.report) ? sawWarnings : sawQuiet) = true;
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

std::string TwoCompositions(const std::string& folder) {
  using namespace velm;
  AafWriter w;
  const int header = w.Create(aaf::Header::kClass);
  const int content = w.Create(aaf::ContentStorage::kClass);
  w.SetRef(header, aaf::Header::Content, content);
  uint8_t next = 1;
  auto mob = [&](AafClassId cls, const std::string& name, MobId& id) {
    id = MobId{};
    id[31] = next++;
    const int m = w.Create(cls);
    w.SetMobId(m, aaf::Mob::MobID, id);
    w.SetString(m, aaf::Mob::Name, name);
    w.Insert(content, aaf::ContentStorage::Mobs, m);
    return m;
  };
  auto slot = [&](int m, int segment) {
    const int s = w.Create(aaf::TimelineMobSlot::kClass);
    w.SetInt(s, aaf::MobSlot::SlotID, 1);
    w.SetRational(s, aaf::TimelineMobSlot::EditRate, {25, 1});
    w.SetRef(s, aaf::MobSlot::Segment, segment);
    w.Append(m, aaf::Mob::Slots, s);
  };
  auto clip = [&](const MobId& source) {
    const int c = w.Create(aaf::SourceClip::kClass);
    w.SetWeakRef(c, aaf::Component::DataDefinition, aaf::kDataDefSound);
    w.SetInt(c, aaf::Component::Length, 50);
    w.SetMobId(c, aaf::SourceReference::SourceID, source);
    w.SetInt(c, aaf::SourceReference::SourceMobSlotID, 1);
    return c;
  };
  MobId fileId, masterId, id;
  const int file = mob(aaf::SourceMob::kClass, "take", fileId);
  const int descriptor = w.Create(aaf::WAVEDescriptor::kClass);
  w.SetRational(descriptor, aaf::FileDescriptor::SampleRate, {48000, 1});
  w.SetBytes(descriptor, aaf::WAVEDescriptor::Summary, aafimport::WavHeader(1, 48000, 16, false, 0));
  const int locator = w.Create(aaf::NetworkLocator::kClass);
  w.SetString(locator, aaf::NetworkLocator::URLString, "file:///nowhere/take.wav");
  w.Append(descriptor, aaf::EssenceDescriptor::Locator, locator);
  w.SetRef(file, aaf::SourceMob::EssenceDescription, descriptor);
  slot(file, clip(MobId{}));
  slot(mob(aaf::MasterMob::kClass, "take", masterId), clip(fileId));
  for (const auto& [name, clips] : {std::pair<const char*, int>{"Rough", 1}, {"Final", 2}}) {
    const int comp = mob(aaf::CompositionMob::kClass, name, id);
    w.SetAuid(comp, aaf::Mob::UsageCode, aaf::UsageType::Usage_TopLevel);
    const int sequence = w.Create(aaf::Sequence::kClass);
    w.SetWeakRef(sequence, aaf::Component::DataDefinition, aaf::kDataDefSound);
    w.SetInt(sequence, aaf::Component::Length, 50 * clips);
    for (int i = 0; i < clips; ++i) w.Append(sequence, aaf::Sequence::Components, clip(masterId));
    slot(comp, sequence);
  }
  const std::string path = folder + "/two.aaf";
  std::string error;
  if (!w.Write(path, header, error)) return "";
  return path;
}

TEST_F(ImportTest, AsksWhichCompositionWhenSeveralHoldAudio) {
  const std::string path = TwoCompositions(folder);
  ASSERT_FALSE(path.empty());
  struct Case {
    std::vector<int> answers;
    int result;
    const char* title;  // of the imported project; empty: nothing imported
    size_t boxes;
  } cases[] = {
      // The last box asks for the missing media's folder; no is the answer.
      {{6, 7}, 0, "Final", 2},     // the offered one: the most audio
      {{7, 6, 7}, 0, "Rough", 3},  // the next one
      {{2}, -1, "", 1},            // cancel imports nothing
  };
  for (const Case& c : cases) {
    host.messageBoxes.clear();
    host.messageBoxAnswers = c.answers;
    host.console.clear();
    fakehost::RecordingContext context;
    EXPECT_EQ(handler->LoadProject(path.c_str(), &context), c.result);
    ASSERT_EQ(host.messageBoxes.size(), c.boxes);
    EXPECT_EQ(host.messageBoxes[0],
              "AAF import: which composition?|This AAF file holds 2 compositions with audio:\n\n"
              "2. \"Final\" 0:04, 1 audio track, 0 video tracks, 2 audio clips\n"
              "1. \"Rough\" 0:02, 1 audio track, 0 video tracks, 1 audio clip\n\n"
              "Import 2. \"Final\"?\n\n"
              "Yes: import it. No: offer the next one. Cancel: import nothing.|3");
    std::string title;
    for (const std::string& line : context.lines)
      if (line.rfind("TAG ID3:TIT2 ", 0) == 0) title = line.substr(13);
    if (*c.title) {
      EXPECT_EQ(title, std::string("\"") + c.title + "\"");
      EXPECT_EQ(host.messageBoxes.back(),
                "AAF import|1 media files were not found. Search a folder for them?|4");
    } else {
      EXPECT_TRUE(context.lines.empty());
      EXPECT_EQ(host.console, "AAF import cancelled: two.aaf\n");
    }
  }
}

