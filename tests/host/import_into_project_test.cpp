// The DAWproject import handler and the action that imports an AAF file or a
// DAWproject archive into the open project through the host's track-chunk
// calls, as one undo block, at the project's own timecode.
#include <map>
#include <string>
#include <vector>

#include "archive/zip_writer.h"
#include "convert/dawproject.h"
#include "host_fixture.h"
#include "util/files.h"
#include "util/numbers.h"

namespace {

// The open project as the track functions see it; every call is logged.
struct OpenProject {
  // Two tracks exist already, so the first imported one gets index 2.
  int tracks = 2;
  // Start of the project's timecode in seconds; 3590 is 00:59:50:00.
  double timeOffset = 0;
  int tempoMarkers = 0;
  std::string chosenFile;  // empty: the dialog is cancelled
  std::vector<std::string> calls;
  std::map<int, std::string> chunks;  // by track index
};
OpenProject* g_open = nullptr;

// The address of an element serves as the track handle, which lets SetTrackStateChunk recover the
// index by pointer subtraction.
int g_trackHandles[64];

bool GetUserFileNameForRead(char* buf, const char*, const char* defext) {
  // Logged before the cancel check, so a cancelled import still leaves this one entry.
  g_open->calls.push_back(std::string("dialog ") + defext);
  if (g_open->chosenFile.empty()) return false;
  // The call passes no buffer size, so 4096 is the capacity this function assumes.
  std::snprintf(buf, 4096, "%s", g_open->chosenFile.c_str());
  return true;
}
int CountTracks(void*) { return g_open->tracks; }
void InsertTrackAtIndex(int idx, bool) {
  g_open->calls.push_back("insert " + std::to_string(idx));
  // Later CountTracks calls see the new track, which moves the next insertion one further: 2, then
  // 3.
  ++g_open->tracks;
}
void* GetTrack(void*, int idx) { return idx >= 0 && idx < 64 ? &g_trackHandles[idx] : nullptr; }
bool SetTrackStateChunk(void* track, const char* chunk, bool) {
  const int idx = static_cast<int>(static_cast<int*>(track) - g_trackHandles);
  g_open->calls.push_back("chunk " + std::to_string(idx));
  // Chunks are kept across runs of the action; setting the same index again replaces its text.
  g_open->chunks[idx] = chunk;
  return true;
}
void Undo_BeginBlock2(void*) { g_open->calls.push_back("undo begin"); }
void Undo_EndBlock2(void*, const char* text, int flags) {
  g_open->calls.push_back(std::string("undo end ") + text + " " + std::to_string(flags));
}
double GetProjectTimeOffset(void*, bool) { return g_open->timeOffset; }
int AddProjectMarker2(void*, bool region, double pos, double end, const char* name, int, int) {
  // The end is logged for plain markers too, which is why the expected entry for a marker shows
  // its position twice.
  g_open->calls.push_back((region ? "region " : "marker ") + velm::FormatDouble(pos) + " " +
                          velm::FormatDouble(end) + " " + name);
  return 1;
}
int CountTempoTimeSigMarkers(void*) { return g_open->tempoMarkers; }
bool SetTempoTimeSigMarker(void*, int, double time, int, double, double bpm, int, int, bool) {
  // Logs the change without raising tempoMarkers, so the next run still sees the count the test
  // chose.
  g_open->calls.push_back("tempo " + velm::FormatDouble(time) + " " + velm::FormatDouble(bpm));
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
    // These entries go in before a test calls Start, so the plug-in finds them whenever it looks
    // them up. The GetTrack entry replaces the do-nothing one from the FakeHost constructor.
    host.functions["GetUserFileNameForRead"] = Address(GetUserFileNameForRead);
    host.functions["CountTracks"] = Address(CountTracks);
    host.functions["InsertTrackAtIndex"] = Address(InsertTrackAtIndex);
    host.functions["GetTrack"] = Address(GetTrack);
    host.functions["SetTrackStateChunk"] = Address(SetTrackStateChunk);
    host.functions["Undo_BeginBlock2"] = Address(Undo_BeginBlock2);
    host.functions["Undo_EndBlock2"] = Address(Undo_EndBlock2);
    host.functions["GetProjectTimeOffset"] = Address(GetProjectTimeOffset);
    host.functions["AddProjectMarker2"] = Address(AddProjectMarker2);
    host.functions["CountTempoTimeSigMarkers"] = Address(CountTempoTimeSigMarkers);
    host.functions["SetTempoTimeSigMarker"] = Address(SetTempoTimeSigMarker);
  }
  void TearDown() override {
    // The callbacks dereference g_open unchecked, so the plug-in must not call them from here on.
    g_open = nullptr;
    HostTest::TearDown();
  }

  // An archive whose timeline starts at 01:00:00:00, with two tracks, a clip
  // at 01:00:10:00, a marker, a region and a tempo change.
  std::string Archive() {
    const std::string path = folder + "/reel.dawproject";
    velm::ZipWriter zip;
    std::string error;
    EXPECT_TRUE(zip.Create(path, error));
    // The offset of 3600 seconds puts time 0 at 01:00:00:00. Clip, marker and tempo times count
    // from there, so the clip at 10 sits at 01:00:10:00.
    EXPECT_TRUE(zip.AddBytes("project.xml", R"(<Project xTimeOffset="3600">
      <Transport><Tempo id="tempo" value="100"/></Transport>
      <Structure><Track id="a" name="Dialogue"><Channel id="ca"/></Track>
                 <Track id="b" name="Effects"><Channel id="cb"/></Track></Structure>
      <Arrangement>
        <TempoAutomation><Target parameter="tempo"/><RealPoint time="0" value="100" interpolation="hold"/>
          <RealPoint time="8" value="140" interpolation="hold"/></TempoAutomation>
        <Lanes timeUnit="seconds">
          <Lanes track="a"><Clips><Clip time="10" duration="2"><Audio channels="1" sampleRate="48000" duration="5">
            <File path="audio/line.wav" external="false"/></Audio></Clip></Clips></Lanes>
        </Lanes>
        <Markers timeUnit="seconds"><Marker time="5" name="Cue"/><Marker time="20" name="Scene" xDuration="4"/></Markers>
      </Arrangement></Project>)", error));
    // The content is no real WAV file; channels, sample rate and duration are stated in the XML
    // above.
    EXPECT_TRUE(zip.AddBytes("audio/line.wav", "RIFF-line", error));
    EXPECT_TRUE(zip.Commit(error)) << error;
    return path;
  }

  void RunAction() {
    const int id = host.CommandId("VELMORA_IMPORT_INTO_PROJECT");
    // A failed assertion leaves this helper but not the test that called it.
    ASSERT_NE(id, 0);
    bool handled = false;
    // The plug-in registers two command hooks, so the id is offered to them in order until one
    // accepts it. ActionHook would return just the first.
    for (const auto& r : host.registrations)
      if (r.name == "hookcommand2" && !handled)
        handled = reinterpret_cast<fakehost::CommandHook>(r.info)(nullptr, id, 0, 0, 0, nullptr);
    EXPECT_TRUE(handled);
  }

  OpenProject open;
};

TEST_F(ImportIntoProjectTest, RegistersTheDawProjectHandlerAndTheAction) {
  ASSERT_EQ(Start(), 1);
  std::vector<std::string> names;
  for (const auto& r : host.registrations) names.push_back(r.name);
  // The order matters to the checks below: the second "projectimport" is the DAWproject handler at
  // index 1, and the fourth "custom_action" is host.actions[3].
  EXPECT_EQ(names, (std::vector<std::string>{"projectimport", "projectimport", "custom_action",
                                             "custom_action", "custom_action", "hookcommand2",
                                             "hookcustommenu", "custom_action", "hookcommand2"}));
  auto* dawproject = static_cast<fakehost::ImportRecord*>(host.registrations[1].info);
  EXPECT_TRUE(dawproject->WantProjectFile("/x/Song.DAWproject"));
  // The extension counts at the very end of the name, in any case; here the name ends in .aaf.
  EXPECT_FALSE(dawproject->WantProjectFile("/x/song.dawproject.aaf"));
  EXPECT_FALSE(dawproject->WantProjectFile(nullptr));
  const char* description = nullptr;
  EXPECT_STREQ(dawproject->EnumFileExtensions(0, &description), "DAWPROJECT");
  EXPECT_STREQ(description, "DAWproject files");
  EXPECT_EQ(dawproject->EnumFileExtensions(1, &description), nullptr);
  EXPECT_STREQ(host.actions[3].name, "AAF/DAWproject: Import into current project...");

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
  // Converting the same archive directly gives the reference, so the test compares the plug-in
  // with the converter instead of with fixed text.
  ASSERT_TRUE(velm::ConvertDawProject(archive, sink, {}, report, error)) << error;
  EXPECT_EQ(context.lines, expected);
  EXPECT_EQ(host.console, "");  // nothing to report

  // A fresh context, so that lines from the successful load cannot hide output from the failed
  // one.
  fakehost::RecordingContext broken;
  EXPECT_EQ(dawproject->LoadProject((folder + "/missing.dawproject").c_str(), &broken), -1);
  EXPECT_NE(host.console.find("DAWproject import failed: missing.dawproject\n"), std::string::npos);
  EXPECT_TRUE(broken.lines.empty());
}

TEST_F(ImportIntoProjectTest, AddsTracksMarkersAndTempoAsOneUndoBlockAtTheProjectTimecode) {
  ASSERT_EQ(Start(), 1);
  open.chosenFile = Archive();
  // The archive starts at 3600, 10 seconds after this project, so its times all move by 10: the
  // clip from 10 to 20, the marker from 5 to 15, the region from 20-24 to 30-34 and the tempo
  // points from 0 and 8 to 10 and 18.
  open.timeOffset = 3590;  // the open project starts at 00:59:50:00
  RunAction();
  ASSERT_GE(open.calls.size(), 2u);
  EXPECT_EQ(open.calls.front(), "dialog aaf");
  EXPECT_EQ(open.calls[1], "undo begin");
  EXPECT_EQ(open.calls.back(), "undo end Import AAF/DAWproject into current project -1");
  // The full list also fixes the order: a track is inserted before its chunk is set, and all
  // changes fall between the undo calls.
  const std::vector<std::string> expectedCalls = {
      "dialog aaf", "undo begin", "insert 2", "chunk 2", "insert 3", "chunk 3",
      "marker 15 15 Cue", "region 30 34 Scene", "tempo 10 100", "tempo 18 140",
      "undo end Import AAF/DAWproject into current project -1"};
  EXPECT_EQ(open.calls, expectedCalls);
  ASSERT_EQ(open.chunks.size(), 2u);
  // 01:00:10:00 in the archive is 01:00:10:00 here: position 20 after 3590.
  EXPECT_EQ(open.chunks[2].compare(0, 7, "<TRACK\n"), 0) << open.chunks[2];
  EXPECT_NE(open.chunks[2].find("NAME \"Dialogue\"\n"), std::string::npos);
  EXPECT_NE(open.chunks[2].find("POSITION 20\n"), std::string::npos) << open.chunks[2];
  EXPECT_NE(open.chunks[3].find("NAME \"Effects\"\n"), std::string::npos);
  // The chunk has to end with the line that closes the TRACK block.
  EXPECT_EQ(open.chunks[3].substr(open.chunks[3].size() - 2), ">\n");

  // A project with a tempo map of its own keeps it.
  open.calls.clear();
  open.tempoMarkers = 3;
  // Both timelines now start at 3600, so the clip keeps its position 10. The first run left four
  // tracks, so this run's first track has index 4.
  open.timeOffset = 3600;
  RunAction();
  // rfind with start 0 returns 0 just when the text begins with "tempo", so this rejects tempo
  // calls and lets the others pass.
  for (const std::string& call : open.calls) EXPECT_NE(call.rfind("tempo", 0), 0u) << call;
  EXPECT_NE(open.chunks[4].find("POSITION 10\n"), std::string::npos);

  // Cancelling the dialog changes nothing.
  open.calls.clear();
  open.chosenFile.clear();
  RunAction();
  // Not even an empty undo block may be opened.
  EXPECT_EQ(open.calls, std::vector<std::string>{"dialog aaf"});
}

}  // namespace
