// The DAWproject import handler and the action that imports an AAF file or a
// DAWproject archive into the open project through the host's track-chunk
// calls, as one undo block, at the project's own timecode.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "archive/zip_writer.h"
#include "convert/dawproject.h"
#include "export_helpers.h"
#include "host_fixture.h"
#include "missing_media.h"
#include "support/run_program.h"
#include "two_compositions.h"
#include "util/files.h"
#include "util/numbers.h"

namespace {

// The open project as the host's functions see it: tracks with their chunks
// and selection, markers, tempo map and undo blocks. Every change is logged,
// and the change named by failAt throws once, as a host call may.
struct OpenProject {
  struct Track {
    std::string chunk;
    bool selected = false;
  };
  std::vector<std::unique_ptr<Track>> tracks;
  struct Marker {
    int number;
    bool region;
    double pos, end;
    std::string name;
    int color;
  };
  std::vector<Marker> markers;
  std::vector<std::string> tempo;  // "time bpm num/den linear"
  double timeOffset = 0;
  int openUndoBlocks = 0;
  std::vector<std::string> calls;
  std::thread::id mainThread = std::this_thread::get_id();
  std::string failAt;        // prefix of the call that throws
  bool failWithInt = false;  // throw something that is not an exception

  OpenProject() {
    for (const char* name : {"Music", "Room tone"}) {
      tracks.push_back(std::make_unique<Track>());
      tracks.back()->chunk = std::string("<TRACK\nNAME ") + name + "\n>\n";
    }
    tracks[1]->selected = true;
  }

  void Log(const std::string& call) {
    calls.push_back(std::this_thread::get_id() == mainThread ? call : call + " (off the main thread)");
    if (!failAt.empty() && call.rfind(failAt, 0) == 0) {
      failAt.clear();
      if (failWithInt) throw 3;
      throw std::runtime_error("host call failed: " + call);
    }
  }
  int IndexOf(void* track) const {
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].get() == track) return static_cast<int>(i);
    return -1;
  }
  // Everything an import may change, as text, to compare before and after.
  std::string State() const {
    std::string out;
    for (const auto& t : tracks) out += t->chunk + (t->selected ? "selected\n" : "\n");
    for (const Marker& m : markers)
      out += "marker " + std::to_string(m.number) + " " + m.name + "\n";
    for (const std::string& t : tempo) out += "tempo " + t + "\n";
    return out;
  }
};
OpenProject* g_open = nullptr;

int CountTracks(void*) { return static_cast<int>(g_open->tracks.size()); }
void InsertTrackAtIndex(int idx, bool) {
  g_open->tracks.insert(g_open->tracks.begin() + idx, std::make_unique<OpenProject::Track>());
  g_open->Log("insert " + std::to_string(idx));
}
void* GetTrack(void*, int idx) {
  return idx >= 0 && idx < CountTracks(nullptr) ? g_open->tracks[idx].get() : nullptr;
}
bool SetTrackStateChunk(void* track, const char* chunk, bool) {
  const int idx = g_open->IndexOf(track);
  g_open->Log("chunk " + std::to_string(idx));
  g_open->tracks[idx]->chunk = chunk;
  return true;
}
void DeleteTrack(void* track) {
  const int idx = g_open->IndexOf(track);
  g_open->calls.push_back("delete track " + std::to_string(idx));
  g_open->tracks.erase(g_open->tracks.begin() + idx);
}
void SetTrackSelected(void* track, bool selected) {
  g_open->Log(std::string(selected ? "select " : "deselect ") +
              std::to_string(g_open->IndexOf(track)));
  static_cast<OpenProject::Track*>(track)->selected = selected;
}
bool IsTrackSelected(void* track) { return static_cast<OpenProject::Track*>(track)->selected; }
void Undo_BeginBlock2(void*) {
  g_open->calls.push_back("undo begin");
  ++g_open->openUndoBlocks;
}
void Undo_EndBlock2(void*, const char* text, int flags) {
  g_open->calls.push_back(std::string("undo end ") + text + " " + std::to_string(flags));
  --g_open->openUndoBlocks;
}
double GetProjectTimeOffset(void*, bool) { return g_open->timeOffset; }
// SWELL's native order: red in the high byte.
int ColorToNative(int r, int g, int b) { return r << 16 | g << 8 | b; }
int AddProjectMarker2(void*, bool region, double pos, double end, const char* name, int,
                      int color) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(color));
  g_open->Log((region ? "region " : "marker ") + velm::FormatDouble(pos) + " " +
              velm::FormatDouble(end) + " " + name + " " + hex);
  const int number = static_cast<int>(g_open->markers.size()) + 7;
  g_open->markers.push_back({number, region, pos, end, name, color});
  return number;
}
bool DeleteProjectMarker(void*, int number, bool region) {
  g_open->calls.push_back("delete marker " + std::to_string(number));
  for (auto it = g_open->markers.begin(); it != g_open->markers.end(); ++it)
    if (it->number == number && it->region == region) {
      g_open->markers.erase(it);
      return true;
    }
  return false;
}
int CountTempoTimeSigMarkers(void*) { return static_cast<int>(g_open->tempo.size()); }
bool SetTempoTimeSigMarker(void*, int ptidx, double time, int, double, double bpm, int num,
                           int den, bool linear) {
  const std::string point = velm::FormatDouble(time) + " " + velm::FormatDouble(bpm) + " " +
                            std::to_string(num) + "/" + std::to_string(den) +
                            (linear ? " linear" : "");
  g_open->Log("tempo " + point);
  if (ptidx == -1) g_open->tempo.push_back(point);
  return true;
}
bool DeleteTempoTimeSigMarker(void*, int idx) {
  g_open->calls.push_back("delete tempo " + std::to_string(idx));
  g_open->tempo.erase(g_open->tempo.begin() + idx);
  return true;
}

template <typename Fn>
void* Address(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

class ImportIntoProjectTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    g_open = &open;
    host.functions["CountTracks"] = Address(CountTracks);
    host.functions["InsertTrackAtIndex"] = Address(InsertTrackAtIndex);
    host.functions["GetTrack"] = Address(GetTrack);
    host.functions["SetTrackStateChunk"] = Address(SetTrackStateChunk);
    host.functions["DeleteTrack"] = Address(DeleteTrack);
    host.functions["SetTrackSelected"] = Address(SetTrackSelected);
    host.functions["IsTrackSelected"] = Address(IsTrackSelected);
    host.functions["Undo_BeginBlock2"] = Address(Undo_BeginBlock2);
    host.functions["Undo_EndBlock2"] = Address(Undo_EndBlock2);
    host.functions["GetProjectTimeOffset"] = Address(GetProjectTimeOffset);
    host.functions["ColorToNative"] = Address(ColorToNative);
    host.functions["AddProjectMarker2"] = Address(AddProjectMarker2);
    host.functions["DeleteProjectMarker"] = Address(DeleteProjectMarker);
    host.functions["CountTempoTimeSigMarkers"] = Address(CountTempoTimeSigMarkers);
    host.functions["SetTempoTimeSigMarker"] = Address(SetTempoTimeSigMarker);
    host.functions["DeleteTempoTimeSigMarker"] = Address(DeleteTempoTimeSigMarker);
  }
  void TearDown() override {
    g_open = nullptr;
    HostTest::TearDown();
  }

  // An archive whose timeline starts at 01:00:00:00, with two tracks, a clip
  // at 01:00:10:00, a coloured marker, a region, a tempo change and a change
  // of time signature; transport and automation replace the defaults.
  std::string Archive(const std::string& transport = R"(<Transport><Tempo id="tempo" value="100"/>
        <TimeSignature id="sig" numerator="6" denominator="8"/></Transport>)",
                      const std::string& automation = R"(
        <TempoAutomation><Target parameter="tempo"/><RealPoint time="0" value="100" interpolation="hold"/>
          <RealPoint time="8" value="140" interpolation="linear"/></TempoAutomation>
        <TimeSignatureAutomation><Target parameter="sig"/>
          <TimeSignaturePoint time="8" numerator="3" denominator="4"/></TimeSignatureAutomation>)") {
    const std::string path = folder + "/reel.dawproject";
    velm::ZipWriter zip;
    std::string error;
    EXPECT_TRUE(zip.Create(path, error));
    EXPECT_TRUE(zip.AddBytes("project.xml", R"(<Project xTimeOffset="3600">)" + transport + R"(
      <Structure><Track id="a" name="Dialogue"><Channel id="ca"/></Track>
                 <Track id="b" name="Effects"><Channel id="cb"/></Track></Structure>
      <Arrangement>)" + automation + R"(
        <Lanes timeUnit="seconds">
          <Lanes track="a"><Clips><Clip time="10" duration="2"><Audio channels="1" sampleRate="48000" duration="5">
            <File path="audio/line.wav" external="false"/></Audio></Clip></Clips></Lanes>
        </Lanes>
        <Markers timeUnit="seconds"><Marker time="5" name="Cue" color="#ff8000"/><Marker time="20" name="Scene" xDuration="4"/></Markers>
      </Arrangement></Project>)", error));
    EXPECT_TRUE(zip.AddBytes("audio/line.wav", "RIFF-line", error));
    EXPECT_TRUE(zip.Commit(error)) << error;
    return path;
  }

  // Offers the action to each hook in turn, as the host's dispatch does;
  // true when one took it.
  bool Dispatch(const char* idStr) {
    const int id = host.CommandId(idStr);
    EXPECT_NE(id, 0) << idStr;
    bool handled = false;
    for (const auto& r : host.registrations)
      if (r.name == "hookcommand2" && !handled)
        handled = reinterpret_cast<fakehost::CommandHook>(r.info)(nullptr, id, 0, 0, 0, nullptr);
    return handled;
  }

  // Runs the action; the host's dispatch must get true back, whatever happens.
  void RunAction() {
    EXPECT_TRUE(Dispatch("VELMORA_IMPORT_INTO_PROJECT"));
    // The file is read on a worker; the project is changed from the host's timer.
    EXPECT_TRUE(host.RunTimersUntilIdle());
  }

  OpenProject open;
};

TEST_F(ImportIntoProjectTest, RegistersTheDawProjectHandlerAndTheAction) {
  ASSERT_EQ(Start(), 1);
  std::vector<std::string> names;
  for (const auto& r : host.registrations) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"projectimport", "projectimport", "custom_action",
                                             "custom_action", "custom_action", "custom_action",
                                             "custom_action", "hookcommand2", "hookcustommenu",
                                             "custom_action", "hookcommand2"}));
  auto* dawproject = static_cast<fakehost::ImportRecord*>(host.registrations[1].info);
  EXPECT_TRUE(dawproject->WantProjectFile("/x/Song.DAWproject"));
  EXPECT_FALSE(dawproject->WantProjectFile("/x/song.dawproject.aaf"));
  EXPECT_FALSE(dawproject->WantProjectFile(nullptr));
  const char* description = nullptr;
  EXPECT_STREQ(dawproject->EnumFileExtensions(0, &description), "DAWPROJECT");
  EXPECT_STREQ(description, "DAWproject files");
  EXPECT_EQ(dawproject->EnumFileExtensions(1, &description), nullptr);
  EXPECT_STREQ(host.actions[5].name, "AAF/DAWproject: Import into current project...");

  // Loading an archive streams the converter's lines into the host.
  const std::string archive = Archive();
  fakehost::RecordingContext context;
  EXPECT_EQ(dawproject->LoadProject(archive.c_str(), &context), 0);
  std::vector<std::string> expected;
  struct Lines : velm::RppSink {
    std::vector<std::string>* out;
    void Line(const std::string& l) override { out->push_back(l); }
  } sink;
  sink.out = &expected;
  velm::ConvertReport report;
  std::string error;
  ASSERT_TRUE(velm::ConvertDawProject(archive, sink, {}, report, error)) << error;
  EXPECT_EQ(context.lines, expected);
  EXPECT_EQ(host.console, "");  // nothing to report

  fakehost::RecordingContext broken;
  EXPECT_EQ(dawproject->LoadProject((folder + "/missing.dawproject").c_str(), &broken), -1);
  EXPECT_NE(host.console.find("DAWproject import failed: missing.dawproject\n"), std::string::npos);
  EXPECT_TRUE(broken.lines.empty());
}

TEST_F(ImportIntoProjectTest, AddsTracksMarkersAndTempoAsOneUndoBlockAtTheProjectTimecode) {
  ASSERT_EQ(Start(), 1);
  host.chosenPath = Archive();
  open.timeOffset = 3590;  // the open project starts at 00:59:50:00
  RunAction();
  // Both kinds of file are offered.
  ASSERT_EQ(host.dialogCalls.size(), 1u);
  EXPECT_EQ(host.dialogCalls[0],
            "1|Import AAF/DAWproject into current project||AAF and DAWproject "
            "files|*.aaf;*.dawproject|AAF files (*.aaf)|*.aaf|DAWproject files "
            "(*.dawproject)|*.dawproject");
  // The marker's orange (red lowest in the project text) reaches the host in
  // its native order with the custom-colour flag; the first tempo point gets
  // the project's 6/8 and the change at 8 s its 3/4.
  const std::vector<std::string> expectedCalls = {
      "undo begin", "insert 2", "chunk 2", "insert 3", "chunk 3",
      "marker 15 15 Cue 1ff8000", "region 30 34 Scene 0", "tempo 10 100 6/8",
      "tempo 18 140 3/4", "deselect 0", "deselect 1", "select 2", "select 3",
      "undo end Import AAF/DAWproject into current project -1"};
  EXPECT_EQ(open.calls, expectedCalls);
  ASSERT_EQ(open.tracks.size(), 4u);
  // 01:00:10:00 in the archive is 01:00:10:00 here: position 20 after 3590.
  const std::string& dialogue = open.tracks[2]->chunk;
  EXPECT_EQ(dialogue.compare(0, 7, "<TRACK\n"), 0) << dialogue;
  EXPECT_NE(dialogue.find("NAME \"Dialogue\"\n"), std::string::npos);
  EXPECT_NE(dialogue.find("POSITION 20\n"), std::string::npos) << dialogue;
  EXPECT_NE(open.tracks[3]->chunk.find("NAME \"Effects\"\n"), std::string::npos);
  EXPECT_EQ(open.openUndoBlocks, 0);
  EXPECT_EQ(host.console, "");

  // A project with a tempo map of its own keeps it.
  open.calls.clear();
  open.timeOffset = 3600;
  RunAction();
  ASSERT_EQ(open.tempo.size(), 2u);
  for (const std::string& call : open.calls) EXPECT_NE(call.rfind("tempo", 0), 0u) << call;
  EXPECT_NE(open.tracks[4]->chunk.find("POSITION 10\n"), std::string::npos);

  // Cancelling the dialog changes nothing.
  open.calls.clear();
  host.cancelDialog = true;
  RunAction();
  EXPECT_TRUE(open.calls.empty());
}

TEST_F(ImportIntoProjectTest, ConstantTempoIsAppliedFromTheStartWithItsSignature) {
  ASSERT_EQ(Start(), 1);
  host.chosenPath = Archive(R"(<Transport><Tempo value="87.5"/>
        <TimeSignature numerator="7" denominator="8"/></Transport>)", "");
  open.timeOffset = 3590;
  RunAction();
  EXPECT_EQ(open.tempo, std::vector<std::string>{"0 87.5 7/8"});
}

// A host call that fails half-way: whatever was added is taken back, the undo
// block is closed, the user is told, and nothing escapes into the host.
TEST_F(ImportIntoProjectTest, FailureHalfWayLeavesTheProjectAsItWas) {
  ASSERT_EQ(Start(), 1);
  host.chosenPath = Archive();
  open.timeOffset = 3600;
  const std::string before = open.State();
  struct Case {
    const char* failAt;
    bool failWithInt;
    const char* message;
  };
  const Case cases[] = {
      {"chunk 3", false, "host call failed: chunk 3"},
      {"insert 2", false, "host call failed: insert 2"},
      {"region", false, "host call failed: region 20 24 Scene 0"},
      {"tempo 8", true, "unexpected error"},
      {"select 3", false, "host call failed: select 3"},
  };
  for (const Case& c : cases) {
    open.calls.clear();
    host.console.clear();
    open.failAt = c.failAt;
    open.failWithInt = c.failWithInt;
    RunAction();
    EXPECT_TRUE(open.failAt.empty()) << c.failAt << ": the fault was never reached";
    EXPECT_EQ(open.State(), before) << c.failAt;
    EXPECT_EQ(open.openUndoBlocks, 0) << c.failAt;
    ASSERT_FALSE(open.calls.empty());
    EXPECT_EQ(open.calls.back(), "undo end Import AAF/DAWproject into current project -1")
        << c.failAt;
    EXPECT_EQ(host.console, std::string("Import into current project failed: reel.dawproject\n") +
                                c.message + "\nThe project was left as it was.\n")
        << c.failAt;
  }
}

TEST_F(ImportIntoProjectTest, ReadsOnAWorkerChangesOnTheMainThreadAndRefusesASecondJob) {
  ASSERT_EQ(Start(), 1);
  host.chosenPath = Archive();
  const int id = host.CommandId("VELMORA_IMPORT_INTO_PROJECT");
  fakehost::CommandHook hook = nullptr;
  for (const auto& r : host.registrations)
    if (r.name == "hookcommand2") hook = reinterpret_cast<fakehost::CommandHook>(r.info);
  ASSERT_NE(hook, nullptr);
  EXPECT_TRUE(hook(nullptr, id, 0, 0, 0, nullptr));
  // Control is back before the project changes.
  EXPECT_TRUE(open.calls.empty());
  ASSERT_EQ(host.timers.size(), 1u);
  EXPECT_TRUE(hook(nullptr, id, 0, 0, 0, nullptr));
  EXPECT_EQ(host.console,
            "An AAF export or import is already running: wait for it to end, or run \"AAF: "
            "Cancel the running export\".\n");
  EXPECT_EQ(host.dialogCalls.size(), 1u);
  ASSERT_TRUE(host.RunTimersUntilIdle());
  EXPECT_EQ(open.tracks.size(), 4u);
  for (const std::string& call : open.calls)
    EXPECT_EQ(call.find("off the main thread"), std::string::npos) << call;
  EXPECT_EQ(host.callsOffMainThread, 0);
}

// An AAF file whose media are elsewhere: the worker comes back to the main
// thread for the question. The dialogs run the host's timers while they are
// open, and the question is still asked only once.
TEST_F(ImportIntoProjectTest, AsksForTheMediaFolderOnTheMainThreadAndAddsWhatItFound) {
  MissingMediaEdit edit;
  if (!edit.Make(folder)) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_EQ(Start(), 1);
  host.chosenPath = edit.aaf;
  host.messageBoxAnswers = {6};
  host.readAnswers = {edit.audioFiles + "/room.wav"};
  RunAction();
  EXPECT_EQ(host.messageBoxes,
            std::vector<std::string>{"Import into current project|3 media files were not "
                                     "found. Search a folder for them?|4"});
  EXPECT_EQ(host.readCalls.size(), 1u);
  EXPECT_GE(host.timerRunsInDialogs, 2);
  EXPECT_EQ(host.callsOffMainThread, 0);
  ASSERT_EQ(open.tracks.size(), 3u);
  const std::string& chunk = open.tracks[2]->chunk;
  for (const char* file : {"/kick.wav\"", "/snare.wav\"", "Audio Files/room.wav\""})
    EXPECT_NE(chunk.find(file), std::string::npos) << file << "\n" << chunk;
  EXPECT_EQ(chunk.find(".mxf"), std::string::npos) << chunk;
  EXPECT_EQ(host.extState["velmora/media_folder_1"], edit.audioFiles);
  EXPECT_EQ(open.openUndoBlocks, 0);
  EXPECT_EQ(host.console, "");
}

// The host unloads the extension while the worker waits for the main thread
// to ask: the import is cancelled without asking, and the project is as it was.
TEST_F(ImportIntoProjectTest, UnloadingWhileTheQuestionWaitsChangesNothing) {
  MissingMediaEdit edit;
  if (!edit.Make(folder)) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_EQ(Start(), 1);
  const std::string before = open.State();
  host.chosenPath = edit.aaf;
  host.messageBoxAnswers = {6};
  EXPECT_TRUE(Dispatch("VELMORA_IMPORT_INTO_PROJECT"));
  ASSERT_EQ(host.timers.size(), 1u);
  // Time for the first reading: the worker is then waiting for the timer.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(plugin->entry(nullptr, nullptr), 0);
  EXPECT_TRUE(host.timers.empty());
  EXPECT_TRUE(host.messageBoxes.empty());
  EXPECT_EQ(open.State(), before);
  EXPECT_TRUE(open.calls.empty());
  EXPECT_EQ(host.console, "");
}

// An AAF file that embeds 256 MiB of audio: the extraction runs on the
// worker with its progress; a cancel stops it and leaves no file behind.
TEST_F(ImportIntoProjectTest, LongExtractionShowsProgressAndCancelLeavesNoFile) {
  const std::string source = folder + "/source";
  ASSERT_TRUE(velm::CreateDirectories(source));
  WriteSilentWav(source + "/long.wav", 128u << 20);
  std::string project = Project("long.wav");
  project.replace(project.find("LENGTH 0.5"), 10, "LENGTH 2700");  // the whole file
  std::ofstream(source + "/long.rpp") << project;
  const std::string aaf = folder + "/long.aaf";
  testsupport::RunOptions quiet;
  quiet.errors = testsupport::ErrorOutput::kDropped;
  ASSERT_EQ(testsupport::RunProgram({VELMORA_PATH, "export", source + "/long.rpp", "-o", aaf, "--embed"},
                                    quiet)
                .status,
            0);
  ASSERT_EQ(Start(), 1);
  host.chosenPath = aaf;
  const std::string before = open.State();
  EXPECT_TRUE(Dispatch("VELMORA_IMPORT_INTO_PROJECT"));
  EXPECT_TRUE(Dispatch("VELMORA_EXPORT_AAF_CANCEL"));
  ASSERT_TRUE(host.RunTimersUntilIdle());
  EXPECT_EQ(host.console, "Import into current project cancelled: the project was not changed.\n");
  EXPECT_EQ(open.State(), before);
  EXPECT_EQ(Files(folder + "/long-media"), std::vector<std::string>{});

  // Not cancelled, it goes through, and progress only goes up.
  host.console.clear();
  RunAction();
  EXPECT_EQ(host.console, "");
  EXPECT_EQ(Files(folder + "/long-media"), std::vector<std::string>{"long.wav"});
  EXPECT_EQ(velm::FileSize(folder + "/long-media/long.wav"), int64_t{44} + (int64_t{256} << 20));
  int last = -1;
  for (const std::string& line : host.progressLines) {
    ASSERT_EQ(line.rfind("Import into current project: ", 0), 0u) << line;
    const int percent = std::stoi(line.substr(29));
    EXPECT_GE(percent, last) << line;
    EXPECT_LE(percent, 100) << line;
    last = percent;
  }
  EXPECT_EQ(host.callsOffMainThread, 0);
}

// As when a project is opened: which of two compositions with audio, and a
// cancel that changes nothing.
TEST_F(ImportIntoProjectTest, AsksWhichCompositionWhenSeveralHoldAudio) {
  ASSERT_EQ(Start(), 1);
  host.chosenPath = TwoCompositions(folder);
  ASSERT_FALSE(host.chosenPath.empty());
  // Not "Final", then "Rough"; then no to the missing media's folder.
  host.messageBoxAnswers = {7, 6, 7};
  RunAction();
  ASSERT_EQ(host.messageBoxes.size(), 3u);
  EXPECT_NE(host.messageBoxes[1].find("Import 1. \"Rough\"?"), std::string::npos)
      << host.messageBoxes[1];
  EXPECT_NE(host.messageBoxes[2].find("media files were not found"), std::string::npos)
      << host.messageBoxes[2];
  // "Rough" plays its one clip.
  ASSERT_EQ(open.tracks.size(), 3u);
  EXPECT_EQ(open.tracks[2]->chunk.find("<ITEM"), open.tracks[2]->chunk.rfind("<ITEM"));
  EXPECT_NE(open.tracks[2]->chunk.find("<ITEM"), std::string::npos);

  open.calls.clear();
  host.messageBoxes.clear();
  host.console.clear();
  host.messageBoxAnswers = {2};
  RunAction();
  EXPECT_TRUE(open.calls.empty());
  EXPECT_EQ(host.console, "Import into current project cancelled: two.aaf\nThe project was not changed.\n");
}

TEST_F(ImportIntoProjectTest, OlderHostWithoutTheNewFileDialogOffersAaf) {
  host.functions.erase("GetUserFileName");
  ASSERT_EQ(Start(), 1);
  RunAction();
  EXPECT_EQ(host.readCalls,
            std::vector<std::string>{"Import AAF/DAWproject into current project||aaf"});
  EXPECT_TRUE(open.calls.empty());
}

}  // namespace
