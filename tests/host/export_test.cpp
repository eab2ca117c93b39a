// The export actions end to end: save dialog, project copy, AAF file, console.
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "aaf/aaf_reader.h"
#include "aaf/model_ids.h"
#include "convert/convert.h"
#include "export/aaf_export.h"
#include "export_helpers.h"
#include "host_fixture.h"
#include "import/aaf_import.h"
#include "support/file_access.h"
#include "util/files.h"
#include "util/platform.h"

namespace {

const char kReferencedTitle[] = "Export project to AAF (media referenced)";
const char kNoCopy[] = "Export project to AAF (media referenced) failed: REAPER did not save a "
                       "copy of the project.\n";

// Names of the composition mobs in an AAF file, read back with the core's
// reader.
std::vector<std::string> CompositionNames(const std::string& path) {
  velm::AafReader reader;
  std::string error;
  std::vector<std::string> names;
  if (!reader.Open(path, error)) return {"unreadable: " + error};
  const auto content = reader.Ref(reader.header, velm::aaf::Header::Content);
  for (const auto& mob : reader.Refs(content, velm::aaf::ContentStorage::Mobs))
    if (reader.IsA(mob, velm::aaf::CompositionMob::kClass))
      names.push_back(reader.String(mob, velm::aaf::Mob::Name));
  return names;
}

class NullSink : public velm::RppSink {
 public:
  void Line(const std::string&) override {}
};

}  // namespace

class ExportTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    out = folder + "/out";
    ASSERT_TRUE(velm::CreateDirectories(out));
    ASSERT_EQ(Start(), 1);
  }

  void Run(bool embed) { RunAction(embed ? "VELMORA_EXPORT_AAF_EMBED" : "VELMORA_EXPORT_AAF"); }

  // Runs the action and the host's timers until its work has ended.
  void RunAction(const char* idStr) {
    auto hook = host.ActionHook();
    ASSERT_NE(hook, nullptr);
    EXPECT_TRUE(hook(nullptr, host.CommandId(idStr), 0, 0, 0, nullptr));
    EXPECT_TRUE(host.RunTimersUntilIdle());
  }

  std::string out;
};

TEST_F(ExportTest, UnsavedProjectWithMediaBesideTheCopy) {
  // A link planted under the name earlier versions used must not be followed;
  // where no link can be made (Windows without the privilege), a file planted
  // there must not be touched either.
  const std::string victim = folder + "/victim.txt";
  std::ofstream(victim) << "keep";
  const std::string planted = tmp + "/reaper-aaf-export.rpp";
  if (!testsupport::MakeSymbolicLink(victim, planted)) std::ofstream(planted) << "keep";

  WriteWav(tmp + "/tone.wav", 24000);
  host.projectText = Project("tone.wav");
  host.chosenPath = out + "/Session";
  Run(false);

  ASSERT_EQ(host.dialogCalls.size(), 1u);
  EXPECT_EQ(host.dialogCalls[0],
            std::string("0|") + kReferencedTitle + "|Untitled.aaf|AAF files (*.aaf)|*.aaf");
  EXPECT_EQ(host.console, "AAF export: saved " + out +
                              "/Session.aaf\n1 tracks, 1 clips, 1 media files (0 embedded).\n");
  EXPECT_EQ(CompositionNames(out + "/Session.aaf"), std::vector<std::string>{"Session"});
  EXPECT_EQ(Files(out), std::vector<std::string>{"Session.aaf"});

  // The copy had a fresh name of this process, and was an empty file of ours
  // (not a link, private) when the host was asked to write it.
  ASSERT_EQ(host.savedCopies.size(), 1u);
  const std::string prefix =
      tmp + "/reaper-aaf-export-" + std::to_string(velm::platform::ProcessId()) + "-";
  EXPECT_EQ(host.savedCopies[0].compare(0, prefix.size(), prefix), 0) << host.savedCopies[0];
  EXPECT_GT(host.savedCopies[0].size(), prefix.size() + 8);
  EXPECT_EQ(host.savedCopies[0].substr(host.savedCopies[0].size() - 4), ".rpp");
  EXPECT_EQ(host.copyStateAtSave[0], "regular 0");
  // Only this user may read it (on Windows the temporary folder's access
  // list sees to that: files there have no permission bits of their own).
  if (host.copyModeAtSave[0] != -1) {
    EXPECT_EQ(host.copyModeAtSave[0], 0600);
  }
  // The copy and its backup are gone; the planted link and its target are untouched.
  EXPECT_EQ(Files(tmp), (std::vector<std::string>{"reaper-aaf-export.rpp", "tone.wav"}));
  std::string victimText;
  std::getline(std::ifstream(victim), victimText);
  EXPECT_EQ(victimText, "keep");

  // A second export gets another name.
  host.console.clear();
  Run(false);
  ASSERT_EQ(host.savedCopies.size(), 2u);
  EXPECT_NE(host.savedCopies[0], host.savedCopies[1]);
  EXPECT_EQ(Files(tmp).size(), 2u);
}

TEST_F(ExportTest, SavedProjectEmbedsMediaFromItsFolderAndListsWarnings) {
  const std::string projectFolder = folder + "/songs";
  ASSERT_TRUE(velm::CreateDirectories(projectFolder));
  WriteWav(projectFolder + "/take.wav", 48000);
  host.projectPath = projectFolder + "/My Song.rpp";
  host.projectText = Project("take.wav", "      PLAYRATE 2 1 0 -1 0 0.0025\n");
  host.chosenPath = out + "/mix.AAF";
  Run(true);

  ASSERT_EQ(host.dialogCalls.size(), 1u);
  EXPECT_EQ(host.dialogCalls[0], "0|Export project to AAF (media embedded)|" + projectFolder +
                                     "/My Song.aaf|AAF files (*.aaf)|*.aaf");
  EXPECT_EQ(host.console,
            "AAF export: saved " + out +
                "/mix.AAF\n1 tracks, 1 clips, 1 media files (1 embedded).\n"
                "Not exported or approximated:\n"
                "- Item playback rates were exported as speed changes (pitch follows)\n");
  EXPECT_EQ(CompositionNames(out + "/mix.AAF"), std::vector<std::string>{"My Song"});

  // The file reads back through the import with its track and item.
  velm::ConvertReport report;
  std::string error;
  NullSink sink;
  ASSERT_TRUE(velm::ConvertAaf(out + "/mix.AAF", sink, velm::ConvertOptions(), report, error))
      << error;
  EXPECT_EQ(report.trackCount, 1);
  EXPECT_EQ(report.itemCount, 1);
}

TEST_F(ExportTest, ConsolidatedActionEmbedsOnlyTheUsedPartWithHandles) {
  const std::string projectFolder = folder + "/songs";
  ASSERT_TRUE(velm::CreateDirectories(projectFolder));
  WriteWav(projectFolder + "/take.wav", 480000);  // ten seconds
  host.projectPath = projectFolder + "/Song.rpp";
  host.projectText = Project("take.wav", "      SOFFS 4\n");
  host.chosenPath = out + "/mix.aaf";
  RunAction("VELMORA_EXPORT_AAF_CONSOLIDATED");

  ASSERT_EQ(host.dialogCalls.size(), 1u);
  EXPECT_EQ(host.dialogCalls[0].substr(0, host.dialogCalls[0].find('|', 2)),
            "0|Export project to AAF (converted and consolidated media, embedded)");
  EXPECT_EQ(host.console, "AAF export: saved " + out +
                              "/mix.aaf\n1 tracks, 1 clips, 1 media files (1 embedded).\n"
                              "0 converted, 1 consolidated:\n- take.wav -> take (consolidated, "
                              "embedded, 120000 of 480000 frames)\n");
  // Half a second used, one second of handles on each side: 2.5 s of 16-bit
  // mono, embedded straight from the source; no media folder is left behind.
  EXPECT_LT(velm::FileSize(out + "/mix.aaf"), 960044 / 2);  // the whole file would not fit
  EXPECT_EQ(Files(out), std::vector<std::string>{"mix.aaf"});
}

TEST_F(ExportTest, TargetNameGetsTheExtensionUnlessItHasIt) {
  WriteWav(tmp + "/tone.wav", 4800);
  host.projectText = Project("tone.wav");
  const std::pair<const char*, const char*> cases[] = {
      {"a", "a.aaf"}, {"b.AAF", "b.AAF"}, {"c.aaf.wav", "c.aaf.wav.aaf"}, {"d.aaf", "d.aaf"}};
  for (const auto& c : cases) {
    host.console.clear();
    host.chosenPath = out + "/" + c.first;
    Run(false);
    EXPECT_EQ(host.console.substr(0, host.console.find('\n')),
              "AAF export: saved " + out + "/" + c.second)
        << c.first;
  }
}

TEST_F(ExportTest, HostProbeReadsWhatTheBuiltInReadersCannot) {
  const std::string mp3 = tmp + "/voice.mp3";
  std::ofstream(mp3, std::ios::binary) << "ID3 not a wave file at all";
  host.projectText = Project("voice.mp3");
  host.chosenPath = out + "/probe.aaf";
  struct Case {
    const char* what;
    fakehost::FakeMedia media;
    const char* warning;
  };
  const Case cases[] = {
      {"decoded", {3.0, false, 44100, 1},
       "Not a WAV/AIFF file, referenced as PCM (other applications may not open it): voice.mp3"},
      {"length in quarter notes", {8.0, true, 44100, 1},
       "Could not read the format of voice.mp3 (assumed stereo)"},
      {"no sample rate", {3.0, false, 0, 2},
       "Could not read the format of voice.mp3 (assumed stereo)"},
  };
  for (const Case& c : cases) {
    host.console.clear();
    host.media[mp3] = c.media;
    Run(false);
    EXPECT_EQ(host.console, "AAF export: saved " + out +
                                "/probe.aaf\n1 tracks, 1 clips, 1 media files (0 embedded).\n"
                                "Not exported or approximated:\n- " +
                                c.warning + "\n")
        << c.what;
    EXPECT_EQ(host.openSources, 0) << c.what;
  }
}

TEST_F(ExportTest, FailuresArePrintedAndLeaveNoFiles) {
  WriteWav(tmp + "/tone.wav", 4800);
  host.chosenPath = out + "/fail.aaf";
  std::string parseError;
  {
    velm::AafExportReport report;
    ASSERT_FALSE(velm::ExportAaf("<NOT_A_PROJECT\n>\n", out + "/x.aaf", velm::AafExportOptions(),
                                 report, parseError));
  }
  std::ofstream(tmp + "/voice.mp3") << "not audio";
  struct Case {
    const char* what;
    std::string projectText;
    bool saveCopy;
    std::function<void(const std::string&)> onCreateSource;
    std::string console;
    std::function<void()> onSave = nullptr;
  };
  const Case cases[] = {
      {"host saves no copy", Project("tone.wav"), false, nullptr, kNoCopy},
      {"host saves an empty copy", "", true, nullptr, kNoCopy},
      {"not a project", "<NOT_A_PROJECT\n>\n", true, nullptr,
       "AAF export failed: " + parseError + "\n"},
      {"host decoder throws a standard exception", Project("voice.mp3"), true,
       [](const std::string&) { throw std::runtime_error("decoder crashed"); },
       "AAF export failed: decoder crashed\n"},
      {"host decoder throws something else", Project("voice.mp3"), true,
       [](const std::string&) { throw 42; }, "AAF export failed: unexpected error\n"},
      {"host save throws", Project("tone.wav"), true, nullptr,
       "AAF export failed: disk full\n", [] { throw std::runtime_error("disk full"); }},
  };
  for (const Case& c : cases) {
    host.console.clear();
    host.projectText = c.projectText;
    host.saveCopy = c.saveCopy;
    host.onCreateSource = c.onCreateSource;
    host.onSave = c.onSave;
    Run(false);
    EXPECT_EQ(host.console, c.console) << c.what;
    EXPECT_TRUE(Files(out).empty()) << c.what;
    EXPECT_EQ(Files(tmp), (std::vector<std::string>{"tone.wav", "voice.mp3"})) << c.what;
  }
}

// A user name in the temporary folder's path ("C:/Users/Jérôme/AppData/
// Local/Temp") is no obstacle: the copy is made and found there.
TEST_F(ExportTest, TemporaryFolderWithANonAsciiName) {
  const std::string temporary = folder + "/Temp J\xC3\xA9r\xC3\xB4me \xE3\x83\x8A\xE3\x83\xAC";
  ASSERT_TRUE(velm::CreateDirectories(temporary));
  SetTemporaryFolder(temporary);
  WriteWav(temporary + "/tone.wav", 24000);
  host.projectText = Project("tone.wav");
  host.chosenPath = out + "/Session";
  Run(false);
  EXPECT_EQ(host.console, "AAF export: saved " + out +
                              "/Session.aaf\n1 tracks, 1 clips, 1 media files (0 embedded).\n");
  ASSERT_EQ(host.savedCopies.size(), 1u);
  EXPECT_EQ(host.savedCopies[0].rfind(temporary + "/reaper-aaf-export-", 0), 0u)
      << host.savedCopies[0];
  EXPECT_EQ(Files(temporary), std::vector<std::string>{"tone.wav"});
}

TEST_F(ExportTest, RefusesWhenTheCopyCannotBeCreatedFresh) {
  SetTemporaryFolder(folder + "/no-such-folder");
  host.projectText = Project("tone.wav");
  host.chosenPath = out + "/x.aaf";
  Run(false);
  const std::string expected = std::string(kReferencedTitle) +
                               " failed: could not create the temporary file " + folder +
                               "/no-such-folder/reaper-aaf-export-";
  EXPECT_EQ(host.console.compare(0, expected.size(), expected), 0) << host.console;
  EXPECT_TRUE(host.savedCopies.empty());
  EXPECT_TRUE(Files(out).empty());
}

TEST_F(HostTest, HostWithoutConsoleStillRunsTheExport) {
  host.functions.erase("ShowConsoleMsg");
  ASSERT_EQ(Start(), 1);
  host.chosenPath = folder + "/quiet.aaf";
  for (bool saveCopy : {false, true}) {
    host.saveCopy = saveCopy;
    host.projectText = Project("missing.wav");
    EXPECT_TRUE(host.ActionHook()(nullptr, host.CommandId("VELMORA_EXPORT_AAF"), 0, 0, 0, nullptr));
    EXPECT_TRUE(host.RunTimersUntilIdle());
  }
  EXPECT_TRUE(velm::FileExists(folder + "/quiet.aaf"));
  EXPECT_TRUE(host.console.empty());
}
