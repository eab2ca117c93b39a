#include "import_into_project.h"

#include <exception>
#include <map>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/dawproject.h"
#include "host_api.h"
#include "import/aaf_import.h"
#include "import_hook.h"
#include "rpp/rpp.h"
#include "util/numbers.h"
#include "util/paths.h"

namespace rext {

namespace {

const char kTitle[] = "AAF/DAWproject: Import into current project...";
const char kUndoText[] = "Import AAF/DAWproject into current project";

custom_action_register_t g_action = {0, "VELMORA_IMPORT_INTO_PROJECT", kTitle, nullptr};
int g_commandId = 0;

class LineCollector : public velm::RppSink {
 public:
  void Line(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

bool HasTrackApi() {
  return EnumProjects && GetUserFileNameForRead && CountTracks && InsertTrackAtIndex &&
         GetTrackAt && SetTrackStateChunk && Undo_BeginBlock2 && Undo_EndBlock2;
}

double Number(const std::string& token) {
  double x = 0;
  return velm::ParseDouble(token.c_str(), x) ? x : 0;
}

// The line with its second token (a time) moved by shift.
std::string Shifted(const std::string& line, double shift) {
  std::vector<std::string> tokens = velm::RppTokenize(line);
  if (tokens.size() < 2 || shift == 0) return line;
  tokens[1] = velm::FormatDouble(Number(tokens[1]) + shift);
  std::string out = tokens[0];
  for (size_t i = 1; i < tokens.size(); ++i) out += " " + tokens[i];
  return out;
}

// What the converted project holds, split for the host's calls.
struct Converted {
  double timeOffset = 0;
  std::vector<std::string> tracks;  // each a whole TRACK chunk, shifted
  struct Mark {
    bool region = false;
    double start = 0, end = 0;
    std::string name;
    int color = 0;
  };
  std::vector<Mark> markers;
  struct Tempo {
    double time = 0, bpm = 120;
    bool linear = false;
  };
  std::vector<Tempo> tempo;
};

// Splits the lines; positions on the timeline move by shift (item positions
// and track envelope points; take envelopes are relative to their item).
Converted Split(const std::vector<std::string>& lines, double projectOffset) {
  Converted out;
  for (const std::string& line : lines)
    if (line.compare(0, 9, "PROJOFFS ") == 0) out.timeOffset = Number(velm::RppTokenize(line)[1]);
  const double shift = out.timeOffset - projectOffset;
  std::vector<std::string> stack;  // chunk names, project first
  std::string track;
  std::map<int, size_t> openRegions;
  for (const std::string& line : lines) {
    const bool opens = !line.empty() && line[0] == '<';
    const bool closes = line == ">";
    const std::vector<std::string> tokens = velm::RppTokenize(opens ? line.substr(1) : line);
    const std::string name = tokens.empty() ? "" : tokens[0];
    std::string text = line;
    if (!stack.empty() && stack.size() >= 2 && stack[1] == "TRACK") {
      const std::string& inner = stack.back();
      if (!opens && !closes && name == "POSITION" && inner == "ITEM") text = Shifted(line, shift);
      if (!opens && !closes && name == "PT" && stack.size() == 3) text = Shifted(line, shift);
    }
    if (stack.size() == 1 && !opens && name == "MARKER" && tokens.size() >= 5) {
      const int id = static_cast<int>(Number(tokens[1]));
      const bool region = (static_cast<int>(Number(tokens[4])) & 1) != 0;
      const auto open = openRegions.find(id);
      if (region && open != openRegions.end()) {
        out.markers[open->second].end = Number(tokens[2]) + shift;
        openRegions.erase(open);
      } else {
        Converted::Mark m;
        m.region = region;
        m.start = m.end = Number(tokens[2]) + shift;
        m.name = tokens[3];
        m.color = tokens.size() > 5 ? static_cast<int>(Number(tokens[5])) : 0;
        if (region) openRegions[id] = out.markers.size();
        out.markers.push_back(m);
      }
    }
    if (stack.size() == 2 && stack[1] == "TEMPOENVEX" && name == "PT" && tokens.size() >= 3) {
      const int shape = tokens.size() > 3 ? static_cast<int>(Number(tokens[3])) : 0;
      out.tempo.push_back({Number(tokens[1]) + shift, Number(tokens[2]), shape == 0});
    }
    if (opens) {
      stack.push_back(name);
      if (stack.size() == 2 && name == "TRACK") track.clear();
    }
    if (stack.size() >= 2 && stack[1] == "TRACK") track += text + "\n";
    if (closes && !stack.empty()) {
      if (stack.size() == 2 && stack[1] == "TRACK") out.tracks.push_back(track);
      stack.pop_back();
    }
  }
  return out;
}

bool ConvertFile(const std::string& path, LineCollector& sink, velm::ConvertReport& report,
                 std::string& error) {
  if (velm::LowerExtension(path) == "dawproject")
    return velm::ConvertDawProject(path, sink, velm::ConvertOptions(), report, error);
  velm::AafImportOptions importOptions;
  importOptions.convertProToolsFades = true;
  importOptions.removeSampleAccurateEdits = true;
  return velm::ConvertAaf(path, sink, velm::ConvertOptions(), report, error, importOptions);
}

void ImportIntoProject() {
  char buffer[4096] = {0};
  if (!GetUserFileNameForRead(buffer, "Import AAF/DAWproject into current project", "aaf"))
    return;
  const std::string path = buffer;
  LineCollector lines;
  velm::ConvertReport report;
  std::string error;
  bool ok = false;
  try {
    ok = ConvertFile(path, lines, report, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!ok) {
    Report("Import into current project failed: " + velm::FileName(path) + "\n" + error + "\n");
    return;
  }
  void* project = EnumProjects(-1, nullptr, 0);
  const double offset = GetProjectTimeOffset ? GetProjectTimeOffset(project, false) : 0;
  const Converted converted = Split(lines.lines, offset);

  Undo_BeginBlock2(project);
  for (const std::string& chunk : converted.tracks) {
    const int index = CountTracks(project);
    InsertTrackAtIndex(index, false);
    if (void* track = GetTrackAt(project, index)) SetTrackStateChunk(track, chunk.c_str(), false);
  }
  if (AddProjectMarker2)
    for (const Converted::Mark& m : converted.markers)
      AddProjectMarker2(project, m.region, m.start, m.end, m.name.c_str(), -1, m.color);
  // The project's own tempo map wins; an imported one only fills an empty one.
  if (CountTempoTimeSigMarkers && SetTempoTimeSigMarker && CountTempoTimeSigMarkers(project) == 0)
    for (const Converted::Tempo& t : converted.tempo)
      SetTempoTimeSigMarker(project, -1, t.time, -1, -1, t.bpm, 0, 0, t.linear);
  Undo_EndBlock2(project, kUndoText, -1);
  if (UpdateArrange) UpdateArrange();
  if (velm::ImportSummaryWanted(report))
    Report(velm::FormatImportSummary("Import into current project", velm::FileName(path), report));
}

bool OnImportAction(void*, int command, int, int, int, void*) {
  if (command == 0 || command != g_commandId) return false;
  ImportIntoProject();
  return true;
}

}  // namespace

void RegisterImportIntoProject() {
  if (!HasTrackApi()) return;
  g_commandId = Register("custom_action", &g_action);
  if (g_commandId != 0) Register("hookcommand2", reinterpret_cast<void*>(&OnImportAction));
}

void UnregisterImportIntoProject() {
  if (g_commandId == 0) return;
  Register("-hookcommand2", reinterpret_cast<void*>(&OnImportAction));
  Register("-custom_action", &g_action);
  g_commandId = 0;
}

}  // namespace rext
