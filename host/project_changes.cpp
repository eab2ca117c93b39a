#include "project_changes.h"

#include "host_api.h"

namespace rext {

namespace {

// Runs one step of taking back; a host call that throws there must not stop
// the steps after it.
template <typename Fn>
void Quietly(Fn fn) noexcept {
  try {
    fn();
  } catch (...) {
  }
}

}  // namespace

ProjectChanges::~ProjectChanges() {
  if (!kept_) TakeBack();
}

void ProjectChanges::AddTrack(const std::string& chunk) {
  const int index = CountTracks(project_);
  if (firstTrack_ < 0) firstTrack_ = index;
  InsertTrackAtIndex(index, false);
  addedTracks_ = index + 1 - firstTrack_;
  if (void* track = GetTrackAt(project_, index)) SetTrackStateChunk(track, chunk.c_str(), false);
}

void ProjectChanges::AddMarker(const ConvertedProject::Mark& mark) {
  if (!AddProjectMarker2) return;
  const int number = AddProjectMarker2(project_, mark.region, mark.start, mark.end,
                                       mark.name.c_str(), -1,
                                       NativeMarkerColor(mark.color, ColorToNative));
  if (number >= 0) markers_.emplace_back(number, mark.region);
}

void ProjectChanges::AddTempoMap(const std::vector<ConvertedProject::Tempo>& tempo) {
  if (!CountTempoTimeSigMarkers || !SetTempoTimeSigMarker || tempo.empty()) return;
  if (CountTempoTimeSigMarkers(project_) != 0) return;
  addedTempo_ = true;
  for (const ConvertedProject::Tempo& t : tempo)
    SetTempoTimeSigMarker(project_, -1, t.time, -1, -1, t.bpm, t.numerator, t.denominator,
                          t.linear);
}

void ProjectChanges::SelectOnlyAddedTracks() {
  if (!SetTrackSelected || addedTracks_ == 0) return;
  const int count = CountTracks(project_);
  for (int i = 0; i < count; ++i) {
    void* track = GetTrackAt(project_, i);
    if (!track) continue;
    const bool added = i >= firstTrack_ && i < firstTrack_ + addedTracks_;
    if (!added && IsTrackSelected) selectionBefore_.emplace_back(track, IsTrackSelected(track));
    SetTrackSelected(track, added);
  }
}

void ProjectChanges::TakeBack() noexcept {
  for (auto it = selectionBefore_.rbegin(); it != selectionBefore_.rend(); ++it)
    Quietly([&] { SetTrackSelected(it->first, it->second); });
  // The tempo map was applied only to a project that had none.
  if (addedTempo_ && DeleteTempoTimeSigMarker)
    Quietly([&] {
      for (int i = CountTempoTimeSigMarkers(project_) - 1; i >= 0; --i)
        DeleteTempoTimeSigMarker(project_, i);
    });
  if (DeleteProjectMarker)
    for (auto it = markers_.rbegin(); it != markers_.rend(); ++it)
      Quietly([&] { DeleteProjectMarker(project_, it->first, it->second); });
  // Tracks are only ever appended: every one past the first added is ours,
  // also one whose insertion failed half-way.
  if (DeleteTrack && firstTrack_ >= 0)
    Quietly([&] {
      for (int i = CountTracks(project_) - 1; i >= firstTrack_; --i)
        if (void* track = GetTrackAt(project_, i)) DeleteTrack(track);
    });
}

UndoBlock::UndoBlock(void* project, const char* description)
    : project_(project), description_(description) {
  Undo_BeginBlock2(project_);
}

UndoBlock::~UndoBlock() {
  Quietly([&] { Undo_EndBlock2(project_, description_, -1); });
}

}  // namespace rext
