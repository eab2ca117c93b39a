// The export with options: the GetUserInputs dialog, its remembered choices,
// its errors and cancels; and the conversion on a worker thread: progress,
// cancel, a second export, unloading during an export.
#include <optional>

#include "export_helpers.h"
#include "host_fixture.h"
#include "util/files.h"

namespace {

const char kOptions[] = "VELMORA_EXPORT_AAF_OPTIONS";
const char kCaptions[] =
    "Media (referenced/embedded),Convert to project rate (yes/no),"
    "Consolidate: handles in seconds (empty: off),Multi-mono (yes/no),"
    "Range (project/selection),Tracks (all/selected),extrawidth=120";
const char kFirstDefaults[] = "referenced,no,,no,project,all";

class ExportOptionsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    out = folder + "/out";
    ASSERT_TRUE(velm::CreateDirectories(out));
    ASSERT_EQ(Start(), 1);
    WriteWav(tmp + "/tone.wav", 480000);  // ten seconds
    host.projectText = Project("tone.wav", "      SOFFS 4\n");
    host.chosenPath = out + "/mix.aaf";
  }

  bool Action(const char* idStr) {
    return host.ActionHook()(nullptr, host.CommandId(idStr), 0, 0, 0, nullptr);
  }
  // The GetUserInputs call as the fake host logs it.
  static std::string InputCall(const std::string& title, const std::string& defaults) {
    return title + "|6|" + kCaptions + "|" + defaults;
  }

  std::string out;
};

TEST_F(ExportOptionsTest, ChoicesDriveTheExportAndAreTheDefaultsNextTime) {
  host.inputAnswers = {std::string(" Embedded , yes, 0.5 , no, project, all")};
  EXPECT_TRUE(Action(kOptions));
  ASSERT_TRUE(host.RunTimersUntilIdle());
  EXPECT_EQ(host.inputCalls,
            std::vector<std::string>{InputCall("Export project to AAF", kFirstDefaults)});
  ASSERT_EQ(host.dialogCalls.size(), 1u);
  EXPECT_EQ(host.dialogCalls[0], "0|Export project to AAF|Untitled.aaf|AAF files (*.aaf)|*.aaf");
  // Half a second used with half a second of handles each side: 1.5 s.
  EXPECT_EQ(host.console, "AAF export: saved " + out +
                              "/mix.aaf\n1 tracks, 1 clips, 1 media files (1 embedded).\n"
                              "0 converted, 1 consolidated:\n- tone.wav -> tone (consolidated, "
                              "embedded, 72000 of 480000 frames)\n");
  EXPECT_EQ(Files(out), std::vector<std::string>{"mix.aaf"});
  EXPECT_EQ(host.extState, (std::map<std::string, std::string>{
                               {"velmora/export_choices", "embedded,yes,0.5,no,project,all"}}));

  // The next export shows them; a cancel there writes nothing.
  host.inputAnswers.push_back(std::nullopt);
  host.console.clear();
  EXPECT_TRUE(Action(kOptions));
  ASSERT_EQ(host.inputCalls.size(), 2u);
  EXPECT_EQ(host.inputCalls[1],
            InputCall("Export project to AAF", "embedded,yes,0.5,no,project,all"));
  EXPECT_EQ(host.dialogCalls.size(), 1u);
  EXPECT_TRUE(host.timers.empty());
  EXPECT_EQ(host.console, "");
}

TEST_F(ExportOptionsTest, InvalidEntryComesBackWithTheErrorInTheTitle) {
  struct Case {
    const char* answer;
    const char* error;
  };
  const Case cases[] = {
      {"copied,no,,no,project,all", "media must be referenced or embedded"},
      {"referenced,maybe,,no,project,all", "convert must be yes or no"},
      {"referenced,no,-1,no,project,all", "handles must be seconds from 0 to 3600, or empty"},
      {"referenced,no,two,no,project,all", "handles must be seconds from 0 to 3600, or empty"},
      {"referenced,no,,1,project,all", "multi-mono must be yes or no"},
      {"referenced,no,,no,loop,all", "range must be project or selection"},
      {"referenced,no,,no,project,", "tracks must be all or selected"},
      {"referenced,no,,no,project", "expected 6 fields"},
  };
  for (const Case& c : cases) {
    host.inputCalls.clear();
    host.inputAnswers = {std::string(c.answer), std::nullopt};
    EXPECT_TRUE(Action(kOptions)) << c.answer;
    ASSERT_EQ(host.inputCalls.size(), 2u) << c.answer;
    EXPECT_EQ(host.inputCalls[1],
              InputCall(std::string("Export project to AAF - ") + c.error, c.answer));
  }
  // Cancelled every time: no file dialog, no file, nothing remembered.
  EXPECT_TRUE(host.dialogCalls.empty());
  EXPECT_TRUE(host.savedCopies.empty());
  EXPECT_TRUE(host.extState.empty());
  EXPECT_TRUE(Files(out).empty());

  // Corrected the second time: the export goes on.
  host.inputCalls.clear();
  host.inputAnswers = {std::string("r,n,,n,p,x"), std::string("r,n,,n,p,a")};
  EXPECT_TRUE(Action(kOptions));
  ASSERT_TRUE(host.RunTimersUntilIdle());
  EXPECT_EQ(host.inputCalls.size(), 2u);
  EXPECT_EQ(Files(out), std::vector<std::string>{"mix.aaf"});
  EXPECT_EQ(host.extState["velmora/export_choices"], kFirstDefaults);
}

TEST_F(ExportOptionsTest, CancelledFileDialogWritesNothing) {
  host.inputAnswers = {std::string("embedded,no,,no,project,all")};
  host.cancelDialog = true;
  EXPECT_TRUE(Action(kOptions));
  EXPECT_EQ(host.dialogCalls.size(), 1u);
  EXPECT_TRUE(host.timers.empty());
  EXPECT_TRUE(host.savedCopies.empty());
  EXPECT_TRUE(host.extState.empty());
  EXPECT_TRUE(Files(out).empty());
  EXPECT_EQ(host.console, "");
}

// The range and tracks choices read what REAPER saved in the copy: its time
// selection and the tracks' selection.
TEST_F(ExportOptionsTest, TimeSelectionAndSelectedTracks) {
  auto project = [](const std::string& selection, int firstSel, int secondSel) {
    auto track = [](const char* name, int sel) {
      return std::string("  <TRACK\n    NAME ") + name + "\n    SEL " + std::to_string(sel) +
             "\n    <ITEM\n      POSITION 1\n      LENGTH 4\n      <SOURCE WAVE\n"
             "        FILE \"tone.wav\"\n      >\n    >\n  >\n";
    };
    return "<REAPER_PROJECT 0.1 \"7.0/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
           selection + track("Dialog", firstSel) + track("Music", secondSel) + ">\n";
  };
  struct Case {
    const char* what;
    std::string projectText;
    const char* answer;
    std::string console;  // its first line
    const char* counts;   // when saved
  };
  const std::string saved = "AAF export: saved " + out + "/mix.aaf";
  const Case cases[] = {
      {"selected tracks", project("", 0, 1), "r,n,,n,project,selected", saved, "\n1 tracks, 1 clips"},
      {"time selection", project("  SELECTION 2 3\n", 0, 0), "r,n,,n,selection,all", saved,
       "\n2 tracks, 2 clips"},
      {"no track selected", project("", 0, 0), "r,n,,n,project,selected",
       "AAF export failed: No track is selected", ""},
      {"no time selection", project("", 1, 1), "r,n,,n,selection,all", "AAF export failed: ", ""},
  };
  for (const Case& c : cases) {
    host.console.clear();
    host.inputCalls.clear();
    host.inputAnswers = {std::string(c.answer)};
    host.projectText = c.projectText;
    EXPECT_TRUE(Action(kOptions)) << c.what;
    ASSERT_TRUE(host.RunTimersUntilIdle()) << c.what;
    EXPECT_EQ(host.console.compare(0, c.console.size(), c.console), 0)
        << c.what << ": " << host.console;
    if (c.console == saved) {
      EXPECT_NE(host.console.find(c.counts), std::string::npos)
          << c.what << ": " << host.console;
      velm::RemoveFile(out + "/mix.aaf");
    }
    EXPECT_TRUE(Files(out).empty()) << c.what;
  }
}

// A large embedded export: 64 MiB of silence, sparse on disk.
class BackgroundExportTest : public ExportOptionsTest {
 protected:
  void SetUp() override {
    ExportOptionsTest::SetUp();
    WriteSilentWav(tmp + "/long.wav", 32u << 20);
    host.projectText = Project("long.wav");
  }
};

TEST_F(BackgroundExportTest, RunsOnAWorkerAndReportsOnTheMainThread) {
  EXPECT_TRUE(Action("VELMORA_EXPORT_AAF_EMBED"));
  // Control is back at once: the summary comes from the host's timer.
  EXPECT_EQ(host.console, "");
  ASSERT_EQ(host.timers.size(), 1u);

  // A second export is refused while the first runs.
  EXPECT_TRUE(Action("VELMORA_EXPORT_AAF"));
  EXPECT_EQ(host.console,
            "An AAF export or import is already running: wait for it to end, or run \"AAF: "
            "Cancel the running export\".\n");
  EXPECT_EQ(host.dialogCalls.size(), 1u);

  host.console.clear();
  ASSERT_TRUE(host.RunTimersUntilIdle());
  EXPECT_EQ(host.console, "AAF export: saved " + out +
                              "/mix.aaf\n1 tracks, 1 clips, 1 media files (1 embedded).\n");
  EXPECT_GT(velm::FileSize(out + "/mix.aaf"), int64_t{64} << 20);
  EXPECT_EQ(host.callsOffMainThread, 0);
  // Progress, when the export lasted long enough to show any, only goes up.
  int last = -1;
  for (const std::string& line : host.progressLines) {
    ASSERT_EQ(line.compare(0, 12, "AAF export: "), 0) << line;
    const int percent = std::stoi(line.substr(12));
    EXPECT_GE(percent, last) << line;
    EXPECT_LE(percent, 100) << line;
    last = percent;
  }
}

TEST_F(BackgroundExportTest, CancelLeavesNoFile) {
  EXPECT_TRUE(Action("VELMORA_EXPORT_AAF_EMBED"));
  EXPECT_TRUE(Action("VELMORA_EXPORT_AAF_CANCEL"));
  ASSERT_TRUE(host.RunTimersUntilIdle());
  EXPECT_EQ(host.console, "AAF export cancelled: nothing was written.\n");
  EXPECT_TRUE(Files(out).empty());
  EXPECT_EQ(host.callsOffMainThread, 0);

  // With nothing running, the cancel says so.
  host.console.clear();
  EXPECT_TRUE(Action("VELMORA_EXPORT_AAF_CANCEL"));
  EXPECT_EQ(host.console, "No AAF export is running.\n");
}

TEST_F(BackgroundExportTest, UnloadingCancelsAndWaits) {
  EXPECT_TRUE(Action("VELMORA_EXPORT_AAF_EMBED"));
  ASSERT_EQ(host.timers.size(), 1u);
  EXPECT_EQ(plugin->entry(plugin->instance(), nullptr), 0);
  // Nothing is left running or registered, and nothing was written.
  EXPECT_TRUE(host.timers.empty());
  EXPECT_TRUE(Files(out).empty());
  EXPECT_EQ(host.console, "");
}

}  // namespace
