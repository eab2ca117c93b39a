// The export driver: parses the project, reads it, lays the clips out on
// lanes, builds the AAF object graph and writes it through a temporary file.
#include "export/aaf_export.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "aaf/aaf_writer.h"
#include "export/aaf_graph.h"
#include "export/media_preparation.h"
#include "export/project_range.h"
#include "export/project_reader.h"
#include "util/files.h"
#include "util/pending_file.h"
#include "util/platform.h"

namespace velm {

namespace {

// The local time now, or the reproducible time in UTC.
ExportTimestamp CreationTime(const std::optional<int64_t>& epoch) {
  const int64_t now = epoch ? *epoch : static_cast<int64_t>(std::time(nullptr));
  std::tm local{};
  if (epoch)
    platform::UtcTime(now, local);
  else
    platform::LocalTime(now, local);
  ExportTimestamp t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

// The largest of 1, every clip's end and every marker's end.
int64_t CompositionLength(const ExportSession& s, const std::vector<std::vector<Lane>>& lanes) {
  int64_t length = 1;
  for (const auto& track : lanes)
    for (const Lane& lane : track)
      for (const ClipOut& c : lane) length = std::max(length, c.end);
  const double rate = s.sampleRate;
  for (const ExportMarker& m : s.markers) {
    length = std::max(length, RoundToSamples((m.position + m.length) * rate));
    length = std::max(length, std::max<int64_t>(RoundToSamples(m.position * rate), 0) +
                                  std::max<int64_t>(RoundToSamples(m.length * rate), 0));
  }
  return length;
}

// Removes the converted files that were only read from, the new media files
// of an export that does not complete, and a media folder it created that
// is left empty.
class MediaFilesGuard {
 public:
  explicit MediaFilesGuard(const MediaPreparation& prep) : prep_(prep) {}
  ~MediaFilesGuard() {
    for (const std::string& f : prep_.stepFiles) RemoveFile(f);
    if (!keep_)
      for (const std::string& f : prep_.newFiles) RemoveFile(f);
    if (prep_.createdFolder) RemoveFile(prep_.folder);  // only removes an empty folder
  }
  void Keep() { keep_ = true; }

 private:
  const MediaPreparation& prep_;
  bool keep_ = false;
};

class AafExporter {
 public:
  AafExporter(const AafExportOptions& options, AafExportReport& report)
      : options_(options),
        report_(report),
        ids_(options.sourceDateEpoch ? ExportIds(static_cast<uint64_t>(*options.sourceDateEpoch))
                                     : ExportIds()) {}

  bool Run(std::string text, const std::string& target, std::string& error) {
    if (!ParseRpp(std::move(text), project_, error)) return false;
    if (project_.Root().Name() != "REAPER_PROJECT") {
      error = "Not a REAPER project";
      return false;
    }
    GraphContext graph{writer_, session_, options_, warnings_, ids_, report_, CreationTime(options_.sourceDateEpoch)};
    ProjectRange range;
    if (!ResolveProjectRange(project_.Root(), options_, range, error)) return false;
    ReadContext read{options_, warnings_, ids_, report_, session_, &range};
    ReadProject(project_.Root(), read);
    report_.clips -= CutSessionToRange(range, session_, warnings_);
    range.tracks.clear();  // they point into the tree, freed next
    project_ = RppTree();  // everything needed is read; the tree can be large
    MediaPreparation prep{options_, warnings_, ids_, report_, session_,
                          MediaFolderFor(target, options_), {}, {}, false};
    MediaFilesGuard newFiles(prep);
    if (!PrepareMedia(prep, error)) return false;
    if (!prep.newFiles.empty()) report_.mediaFolder = prep.folder;

    std::vector<std::vector<Lane>> lanes;
    for (TrackIn& track : session_.tracks) lanes.push_back(AssignLanes(std::move(track.clips), warnings_));
    // A range export is as long as the range, silence at its end included.
    graph.compositionLength =
        range.cut ? range.end - range.start : CompositionLength(session_, lanes);
    NameClipMasters(session_, lanes, ids_);

    CompositionObjects top = BuildComposition(graph);
    // Track names come first: a repeat of ours gets the suffix, not theirs.
    std::vector<NamedSlot> slots = BuildTrackSlots(graph, top.composition, lanes);
    const size_t trackSlots = slots.size();
    slots.push_back({top.timecodeSlot, "TC1"});
    if (top.markerSlot >= 0) {
      writer_.Append(top.composition, aaf::Mob::Slots, top.markerSlot);
      slots.push_back({top.markerSlot, "Markers"});
    }
    const std::vector<std::string> names = NameSlots(writer_, slots);
    // Pro Tools wants every track name once.
    for (size_t i = 0; i < trackSlots; ++i)
      if (names[i] != slots[i].name)
        warnings_.Add("Track \"" + slots[i].name + "\" was exported as \"" + names[i] +
                      "\" (track names must be unique)");
    BuildMediaMobs(graph, top.contentStorage);

    if (options_.progress)
      writer_.progress = [this](uint64_t done, uint64_t total) {
        options_.progress("Embedding media", done, total);
      };
    if (!WriteFile(target, top.header, error)) return false;
    report_.warnings = warnings_.Lines();
    newFiles.Keep();
    return true;
  }

 private:
  bool WriteFile(const std::string& target, int header, std::string& error) {
    PendingFile pending(target, ".tmp");
    if (!writer_.Write(pending.temporaryPath(), header, error)) return false;
    if (!pending.Commit()) {
      error = "Could not write " + target + ": " + platform::ErrorText(errno);
      return false;
    }
    return true;
  }

  const AafExportOptions& options_;
  AafExportReport& report_;
  ExportWarnings warnings_;
  RppTree project_;
  AafWriter writer_;
  ExportIds ids_;
  ExportSession session_;
};

}  // namespace

bool ExportAaf(std::string projectText, const std::string& targetPath,
               const AafExportOptions& options, AafExportReport& report, std::string& error) {
  report = AafExportReport();
  AafExporter exporter(options, report);
  return exporter.Run(std::move(projectText), targetPath, error);
}

}  // namespace velm
