#include "export_command.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "background_work.h"
#include "export/aaf_export.h"
#include "export_choices.h"
#include "host_api.h"
#include "temp_copy.h"
#include "util/files.h"
#include "util/paths.h"

namespace rext {

namespace {

constexpr int kPathBufferSize = 4096;

// Removes the project copy and the backup the host may have made of it, on
// every way out.
struct CopyRemover {
  std::string path;
  ~CopyRemover() {
    velm::RemoveFile(path);
    velm::RemoveFile(path + "-bak");
  }
};

const char kJobTitle[] = "AAF export";
const char kBusy[] =
    "An AAF export or import is already running: wait for it to end, or run \"AAF: Cancel the "
    "running export\".\n";

// The range and tracks choices become the core's own options; the core reads
// the selection from the copy's SELECTION line and the tracks' SEL flags, as
// REAPER saved them a moment ago.
void ApplyRangeAndTracks(const ExportChoices& choices, velm::AafExportOptions& options) {
  if (choices.timeSelection) options.range = velm::ExportRange::kTimeSelection;
  options.selectedTracksOnly = choices.selectedTracks;
}

void RunExport(const std::string& title, const ExportChoices& choices, bool remember) {
  if (BackgroundBusy()) {
    Report(std::string(kBusy));
    return;
  }
  void* project = nullptr;
  std::string projectPath, targetPath, projectText;
  if (!PrepareExport(title, "aaf", "AAF files (*.aaf)|*.aaf", project, projectPath,
                     targetPath, projectText))
    return;

  velm::AafExportOptions options;
  options.embedMedia = choices.embed;
  // The project copy was saved in the temporary folder, so media paths the
  // host wrote relative to it resolve there first.
  options.searchFolders.push_back(velm::TempDirectory());
  if (!projectPath.empty()) options.searchFolders.push_back(velm::DirName(projectPath));
  options.compositionName = velm::FileStem(projectPath.empty() ? targetPath : projectPath);
  options.convertMedia = choices.convert;
  options.consolidateMedia = choices.consolidate;
  if (choices.consolidate) options.handleSeconds = choices.handleSeconds;
  options.multiMono = choices.multiMono;
  ApplyRangeAndTracks(choices, options);
  if (remember) RememberChoices(choices);

  StartBackground(kJobTitle, std::string(kJobTitle) + " cancelled: nothing was written.\n",
                  [options, targetPath, text = std::move(projectText)](
                                 WorkerContext& context) mutable {
    // Only the main thread may use the host's decoders.
    options.probe = [&context](const std::string& path, velm::MediaInfo& info) {
      bool known = false;
      context.OnMainThread([&] { known = ProbeWithReaper(path, info); });
      return known;
    };
    options.progress = [&context](const std::string& what, uint64_t done, uint64_t total) {
      context.Progress(what, done, total);
    };
    velm::AafExportReport report;
    std::string failure;
    if (!velm::ExportAaf(std::move(text), targetPath, options, report, failure))
      return std::string(kJobTitle) + " failed: " + failure + "\n";
    return velm::FormatExportSummary(targetPath, report);
  });
}

// The host calls the actions from its dispatch: nothing may escape into it.
template <typename Fn>
void Guarded(Fn fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Report(std::string(kJobTitle) + " failed: " + e.what() + "\n");
  } catch (...) {
    Report(std::string(kJobTitle) + " failed: unexpected error\n");
  }
}

}  // namespace

void ExportProjectAaf(bool embed) {
  ExportChoices choices;
  choices.embed = embed;
  Guarded([&] {
    RunExport(embed ? "Export project to AAF (media embedded)"
                    : "Export project to AAF (media referenced)",
              choices, false);
  });
}

void ExportProjectAafConsolidated() {
  ExportChoices choices;
  choices.embed = choices.convert = choices.consolidate = true;
  choices.handleSeconds = 1.0;
  Guarded([&] {
    RunExport("Export project to AAF (converted and consolidated media, embedded)", choices,
              false);
  });
}

void ExportProjectAafWithOptions() {
  Guarded([] {
    if (BackgroundBusy()) {
      Report(kBusy);
      return;
    }
    const std::string title = "Export project to AAF";
    ExportChoices choices;
    if (!GetUserInputs) {
      Report("AAF export: this version of REAPER lacks GetUserInputs; use the one-click export "
             "actions.\n");
      return;
    }
    if (!AskExportChoices(title, choices)) return;
    RunExport(title, choices, true);
  });
}

void CancelExport() {
  Guarded([] {
    if (!CancelBackground()) Report("No AAF export is running.\n");
  });
}

void StopExport() { StopBackground(); }

bool PrepareExport(const std::string& title, const std::string& extension,
                   const std::string& filter, void*& project, std::string& projectPath,
                   std::string& targetPath, std::string& projectText) {
  project = EnumProjects(-1, nullptr, 0);
  std::vector<char> buffer(kPathBufferSize, 0);
  EnumProjects(-1, buffer.data(), kPathBufferSize);
  buffer.back() = 0;
  projectPath = buffer.data();

  const std::string defaultName =
      projectPath.empty()
          ? "Untitled." + extension
          : velm::JoinPath(velm::DirName(projectPath),
                           velm::FileStem(projectPath) + "." + extension);
  std::fill(buffer.begin(), buffer.end(), 0);
  if (!GetUserFileName(0, title.c_str(), defaultName.c_str(), filter.c_str(),
                       buffer.data(), kPathBufferSize))
    return false;
  buffer.back() = 0;
  targetPath = buffer.data();
  if (velm::LowerExtension(targetPath) != extension) targetPath += "." + extension;

  // The temporary folder is shared with other users: the copy gets a fresh,
  // unguessable name that this process creates itself before the host writes,
  // so a file or link planted there in advance is never written or read.
  std::string copyPath;
  if (CreateUniqueFile(velm::TempDirectory(), "reaper-" + extension + "-export-",
                             ".rpp", copyPath)
          .empty()) {
    Report(title + " failed: could not create the temporary file " + copyPath + "\n");
    return false;
  }
  std::vector<uint8_t> bytes;
  bool read = false;
  {
    const CopyRemover remover{copyPath};
    Main_SaveProjectEx(project, copyPath.c_str(), 0);
    read = velm::ReadFileBytes(copyPath, bytes);
  }
  // The copy was created empty: if it still is, the host wrote nothing.
  if (!read || bytes.empty()) {
    Report(title + " failed: REAPER did not save a copy of the project.\n");
    return false;
  }
  projectText.assign(bytes.begin(), bytes.end());
  return true;
}

bool ProbeWithReaper(const std::string& path, velm::MediaInfo& out) {
  if (!PCM_Source_CreateFromFile || !PCM_Source_Destroy || !GetMediaSourceLength)
    return false;
  void* source = PCM_Source_CreateFromFile(path.c_str());
  if (!source) return false;
  bool inQuarterNotes = false;
  out.lengthSeconds = GetMediaSourceLength(source, &inQuarterNotes);
  out.sampleRate = GetMediaSourceSampleRate ? GetMediaSourceSampleRate(source) : 0;
  out.channels = GetMediaSourceNumChannels ? GetMediaSourceNumChannels(source) : 0;
  PCM_Source_Destroy(source);
  return !inQuarterNotes && out.lengthSeconds > 0 && out.sampleRate > 0;
}

}  // namespace rext
