// Additions to the open project that are taken back, in reverse order, unless
// the whole import went through: a failure half-way leaves the project as it
// was.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "converted_project.h"

namespace rext {

class ProjectChanges {
 public:
  explicit ProjectChanges(void* project) : project_(project) {}
  ~ProjectChanges();
  ProjectChanges(const ProjectChanges&) = delete;
  ProjectChanges& operator=(const ProjectChanges&) = delete;

  // Appends a track and gives it the chunk.
  void AddTrack(const std::string& chunk);
  void AddMarker(const ConvertedProject::Mark& mark);
  // Applies the imported tempo map only when the project has none of its own.
  void AddTempoMap(const std::vector<ConvertedProject::Tempo>& tempo);
  // Selects the added tracks and deselects every other one.
  void SelectOnlyAddedTracks();
  // The import went through: nothing is taken back.
  void Keep() { kept_ = true; }

 private:
  void TakeBack() noexcept;

  void* project_;
  int firstTrack_ = -1;
  int addedTracks_ = 0;
  std::vector<std::pair<int, bool>> markers_;  // host's number, region
  bool addedTempo_ = false;
  std::vector<std::pair<void*, bool>> selectionBefore_;
  bool kept_ = false;
};

// Opens an undo block and closes it on every way out, also when the import
// failed and was taken back.
class UndoBlock {
 public:
  UndoBlock(void* project, const char* description);
  ~UndoBlock();
  UndoBlock(const UndoBlock&) = delete;
  UndoBlock& operator=(const UndoBlock&) = delete;

 private:
  void* project_;
  const char* description_;
};

}  // namespace rext
