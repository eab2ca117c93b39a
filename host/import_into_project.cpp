#include "import_into_project.h"

#include <exception>
#include <string>
#include <vector>

#include "background_work.h"
#include "composition_prompt.h"
#include "convert/convert.h"
#include "convert/dawproject.h"
#include "converted_project.h"
#include "host_api.h"
#include "import/aaf_import.h"
#include "import/media_search.h"
#include "import_hook.h"
#include "media_folder_prompt.h"
#include "project_changes.h"
#include "rpp/rpp.h"
#include "util/paths.h"

namespace rext {

namespace {

const char kTitle[] = "AAF/DAWproject: Import into current project...";
const char kUndoText[] = "Import AAF/DAWproject into current project";
const char kDialogTitle[] = "Import AAF/DAWproject into current project";
const char kDialogFilter[] =
    "AAF and DAWproject files|*.aaf;*.dawproject|AAF files (*.aaf)|*.aaf|"
    "DAWproject files (*.dawproject)|*.dawproject";
constexpr int kPathBufferSize = 4096;

custom_action_register_t g_action = {0, "VELMORA_IMPORT_INTO_PROJECT", kTitle, nullptr};
int g_commandId = 0;

class LineCollector : public velm::RppSink {
 public:
  void Line(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

bool HasTrackApi() {
  return EnumProjects && (GetUserFileName || GetUserFileNameForRead) && CountTracks && InsertTrackAtIndex &&
         GetTrackAt && SetTrackStateChunk && Undo_BeginBlock2 && Undo_EndBlock2;
}

const char kJobTitle[] = "Import into current project";

// What the worker reads from the file.
struct FileContents {
  LineCollector lines;
  velm::ConvertReport report;
  std::vector<std::string> remembered;  // the media folders to keep now
};

bool IsDawProject(const std::string& path) { return velm::LowerExtension(path) == "dawproject"; }

// On the worker. composition: of an AAF file, the one the user chose (empty:
// the import's own choice). An AAF file whose media are missing has the user
// asked, on the main thread, for a folder to search.
bool ConvertFile(const std::string& path, const std::string& composition,
                 const std::vector<std::string>& remembered, WorkerContext& context,
                 FileContents& out, std::string& error) {
  out.remembered = remembered;
  if (IsDawProject(path))
    return velm::ConvertDawProject(path, out.lines, velm::ConvertOptions(), out.report, error);
  velm::AafImportOptions importOptions;
  importOptions.convertProToolsFades = true;
  importOptions.removeSampleAccurateEdits = true;
  importOptions.composition = composition;
  // Shown from the host's timer; throws once the user cancelled.
  importOptions.progress = [&context](const std::string& what, uint64_t done, uint64_t total) {
    context.Progress(what, done, total);
  };
  const auto ask = [&](size_t missing) {
    std::string folder;
    context.OnMainThread(
        [&] { folder = AskForMediaFolder(kJobTitle, missing, velm::DirName(path)); });
    return folder;
  };
  velm::MediaSearchResult found;
  if (!velm::ImportAafFindingMedia(path, velm::ConvertOptions(), importOptions, remembered, ask,
                                   found, error))
    return false;
  out.lines.lines = std::move(found.lines);
  out.report = std::move(found.report);
  out.remembered = std::move(found.remembered);
  return true;
}

const std::string kFailed = std::string(kJobTitle) + " failed: ";
const char kBusy[] =
    "An AAF export or import is already running: wait for it to end, or run \"AAF: Cancel the "
    "running export\".\n";

// Asks for the file to import; false when the user cancelled.
bool ChooseFile(std::string& path) {
  std::vector<char> buffer(kPathBufferSize, 0);
  bool chosen = false;
  if (GetUserFileName)
    chosen = GetUserFileName(1, kDialogTitle, "", kDialogFilter, buffer.data(), kPathBufferSize);
  else
    chosen = GetUserFileNameForRead(buffer.data(), kDialogTitle, "aaf");
  buffer.back() = 0;
  path = buffer.data();
  return chosen && !path.empty();
}

// Adds what the file holds to the open project as one undo point; a failure
// half-way takes everything back and still closes the undo block.
void AddToProject(void* project, const ConvertedProject& converted) {
  const UndoBlock undo(project, kUndoText);
  ProjectChanges changes(project);
  for (const std::string& chunk : converted.tracks) changes.AddTrack(chunk);
  for (const ConvertedProject::Mark& m : converted.markers) changes.AddMarker(m);
  // The project's own tempo map wins; an imported one only fills an empty one.
  changes.AddTempoMap(converted.tempo);
  changes.SelectOnlyAddedTracks();
  changes.Keep();
}

std::string ImportSummary(const std::string& path, const velm::ConvertReport& report) {
  if (!velm::ImportSummaryWanted(report)) return "";
  return velm::FormatImportSummary("Import into current project", velm::FileName(path), report);
}

// Converts on a worker thread (extracting or unwrapping media may take
// minutes), then adds the result on the main thread, where the host's track
// calls belong.
void ImportIntoProject() {
  if (BackgroundBusy()) {
    Report(kBusy);
    return;
  }
  std::string path;
  if (!ChooseFile(path)) return;
  // Asked here, on the main thread, before anything is read for the import.
  std::string composition;
  if (!IsDawProject(path) && !AskForComposition(path, composition)) {
    Report(std::string(kJobTitle) + " cancelled: " + velm::FileName(path) +
           "\nThe project was not changed.\n");
    return;
  }
  void* project = EnumProjects(-1, nullptr, 0);
  const double offset = GetProjectTimeOffset ? GetProjectTimeOffset(project, false) : 0;
  const std::vector<std::string> remembered = RememberedMediaFolders();
  const std::string name = velm::FileName(path);
  StartBackground(kJobTitle, kJobTitle + std::string(" cancelled: the project was not changed.\n"),
                  [=](WorkerContext& context) {
    FileContents read;
    std::string error;
    if (!ConvertFile(path, composition, remembered, context, read, error))
      return kFailed + name + "\n" + error + "\n";
    const ConvertedProject converted = SplitConverted(read.lines.lines, offset);
    context.OnMainThread([&] {
      // The user may have switched to another project meanwhile.
      if (EnumProjects(-1, nullptr, 0) != project) {
        error = "the project was switched while the file was read";
        return;
      }
      try {
        if (read.remembered != remembered) RememberMediaFolders(read.remembered);
        AddToProject(project, converted);
      } catch (const std::exception& e) {
        error = e.what();
      } catch (...) {
        error = "unexpected error";
      }
      if (UpdateArrange) UpdateArrange();
    });
    if (!error.empty())
      return kFailed + name + "\n" + error + "\nThe project was left as it was.\n";
    return ImportSummary(path, read.report);
  });
}

bool OnImportAction(void*, int command, int, int, int, void*) {
  if (command == 0 || command != g_commandId) return false;
  // The host calls this from its action dispatch: nothing may escape into it.
  try {
    ImportIntoProject();
  } catch (const std::exception& e) {
    Report(kFailed + e.what() + "\n");
  } catch (...) {
    Report(kFailed + "unexpected error\n");
  }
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
