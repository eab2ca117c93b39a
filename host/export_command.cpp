#include "export_command.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "export/aaf_export.h"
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

// What one export action asks for.
struct ExportKind {
  std::string title;
  bool embed = false;
  bool convertAndConsolidate = false;
};

void ExportProjectAafUnguarded(const ExportKind& kind) {
  const std::string& title = kind.title;
  const bool embed = kind.embed;
  void* project = nullptr;
  std::string projectPath, targetPath, projectText;
  if (!PrepareExport(title, "aaf", "AAF files (*.aaf)|*.aaf", project, projectPath,
                     targetPath, projectText))
    return;

  velm::AafExportOptions options;
  options.embedMedia = embed;
  // The project copy was saved in the temporary folder, so media paths the
  // host wrote relative to it resolve there first.
  options.searchFolders.push_back(velm::TempDirectory());
  if (!projectPath.empty()) options.searchFolders.push_back(velm::DirName(projectPath));
  options.probe = ProbeWithReaper;
  options.compositionName = velm::FileStem(projectPath.empty() ? targetPath : projectPath);
  options.convertMedia = kind.convertAndConsolidate;
  options.consolidateMedia = kind.convertAndConsolidate;

  velm::AafExportReport report;
  std::string error;
  bool ok = false;
  try {
    ok = velm::ExportAaf(std::move(projectText), targetPath, options, report, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!ok) {
    Report("AAF export failed: " + error + "\n");
    return;
  }
  Report(velm::FormatExportSummary(targetPath, report));
}

}  // namespace

namespace {

void ExportGuarded(const ExportKind& kind) {
  // The host calls this from its action dispatch: nothing may escape into it.
  try {
    ExportProjectAafUnguarded(kind);
  } catch (const std::exception& e) {
    Report(std::string("AAF export failed: ") + e.what() + "\n");
  } catch (...) {
    Report("AAF export failed: unexpected error\n");
  }
}

}  // namespace

void ExportProjectAaf(bool embed) {
  ExportGuarded({embed ? "Export project to AAF (media embedded)"
                       : "Export project to AAF (media referenced)",
                 embed, false});
}

void ExportProjectAafConsolidated() {
  ExportGuarded({"Export project to AAF (converted and consolidated media, embedded)", true, true});
}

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
