// Resolving the part of the project an export covers: the time selection or
// a given range (seconds or timecode) in project samples, and the selected
// tracks with the tracks inside selected folders.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "export/project_range.h"
#include "export/project_reader.h"

namespace velm {

namespace {

// Reads "HH:MM:SS:FF"; the frames may follow ';' or '.' as well (drop-frame
// notations). Each field is one or more digits.
bool SplitTimecode(const std::string& text, long long fields[4]) {
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= text.size()) return false;
      const char sep = text[pos];
      if (!(sep == ':' || (i == 3 && (sep == ';' || sep == '.')))) return false;
      ++pos;
    }
    size_t digits = 0;
    long long value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      if (++digits > 6) return false;
      value = value * 10 + (text[pos++] - '0');
    }
    if (digits == 0) return false;
    fields[i] = value;
  }
  return pos == text.size();
}

// The tracks with "SEL" set and every track inside a selected folder. A
// folder starts at a track with "ISBUS 1 1" and ends at the track whose
// "ISBUS 2 -n" closes n levels.
void SelectTracks(const RppNode& project, std::unordered_set<const RppNode*>& tracks) {
  int depth = 0;
  int selectedFolder = -1;  // depth of the outermost selected folder open, or -1
  for (const RppNode& c : project.Children()) {
    if (!c.IsChunk() || c.Name() != "TRACK") continue;
    const bool inside = selectedFolder >= 0 && depth > selectedFolder;
    const RppNode* sel = c.Child("SEL");
    const bool selected = sel && sel->Int(1, 0) != 0;
    if (selected || inside) tracks.insert(&c);
    int kind = 0;
    int delta = 0;
    if (const RppNode* bus = c.Child("ISBUS")) {
      kind = bus->Int(1, 0);
      delta = kind == 1 ? std::max(bus->Int(2, 1), 1) : kind == 2 ? std::min(bus->Int(2, -1), 0) : 0;
    }
    if (kind == 1 && selected && !inside) selectedFolder = depth;
    depth = std::max(depth + delta, 0);
    if (selectedFolder >= 0 && depth <= selectedFolder) selectedFolder = -1;
  }
}

// One edge of a given range in seconds of the project timeline.
bool EdgeSeconds(const ExportTime& edge, const ExportSession& settings, double& seconds,
                 std::string& error) {
  if (edge.timecode.empty()) {
    seconds = edge.seconds;
    return true;
  }
  if (!TimecodeToSeconds(edge.timecode, settings.timecodeRateNum, settings.timecodeRateDen,
                         settings.timecodeFps, settings.dropFrame, seconds)) {
    error = "Not a timecode at the project's frame rate: " + edge.timecode;
    return false;
  }
  // Timecode is shown with the project's start offset; positions are not.
  seconds -= settings.projectOffset;
  return true;
}

}  // namespace

bool TimecodeToSeconds(const std::string& text, int32_t rateNum, int32_t rateDen, int32_t fps,
                       bool drop, double& seconds) {
  long long f[4];
  if (!SplitTimecode(text, f) || rateNum <= 0 || rateDen <= 0 || fps <= 0) return false;
  const long long hours = f[0], minutes = f[1], secs = f[2], frame = f[3];
  if (minutes >= 60 || secs >= 60 || frame >= fps) return false;
  long long frames = ((hours * 60 + minutes) * 60 + secs) * fps + frame;
  if (drop) {
    // Drop frame skips the first fps/15 frame numbers of every minute but
    // each tenth: 00:01:00;00 and ;01 do not exist at 29.97.
    const long long dropped = fps / 15;
    const long long totalMinutes = hours * 60 + minutes;
    if (secs == 0 && minutes % 10 != 0 && frame < dropped) return false;
    frames -= dropped * (totalMinutes - totalMinutes / 10);
  }
  seconds = static_cast<double>(frames) * rateDen / rateNum;
  return true;
}

bool ProjectRange::TouchesItem(const RppNode& item, int32_t sampleRate) const {
  if (!cut) return true;
  const RppNode* position = item.Child("POSITION");
  const RppNode* length = item.Child("LENGTH");
  const double from = position ? position->Num(1, 0) : 0;
  const double to = from + (length ? length->Num(1, 0) : 0);
  return RoundToSamples(to * sampleRate) > start && RoundToSamples(from * sampleRate) < end;
}

bool ResolveProjectRange(const RppNode& project, const AafExportOptions& options,
                         ProjectRange& range, std::string& error) {
  range = ProjectRange();
  if (options.selectedTracksOnly) {
    range.selectedTracksOnly = true;
    SelectTracks(project, range.tracks);
    if (range.tracks.empty()) {
      error = "No track is selected";
      return false;
    }
  }
  if (options.range == ExportRange::kWholeProject) return true;

  ExportSession settings;
  ReadSettings(project, settings);
  double from = 0;
  double to = 0;
  if (options.range == ExportRange::kTimeSelection) {
    const RppNode* selection = project.Child("SELECTION");
    if (selection) {
      from = selection->Num(1, 0);
      to = selection->Num(2, 0);
    }
  } else if (!EdgeSeconds(options.rangeStart, settings, from, error) ||
             !EdgeSeconds(options.rangeEnd, settings, to, error)) {
    return false;
  }
  if (!std::isfinite(from) || !std::isfinite(to)) {
    error = "The export range is not a valid time";
    return false;
  }
  range.cut = true;
  range.start = RoundToSamples(from * settings.sampleRate);
  range.end = RoundToSamples(to * settings.sampleRate);
  if (range.end <= range.start) {
    error = options.range == ExportRange::kTimeSelection ? "The project has no time selection"
                                                         : "The export range is empty";
    return false;
  }
  if (range.start < 0) {
    error = "The export range starts before the project start";
    return false;
  }
  return true;
}

}  // namespace velm
