#include "media_folder_prompt.h"

#include <vector>

#include "host_api.h"
#include "import/media_search.h"
#include "util/paths.h"
#include "util/platform.h"
#include "util/platform_folder_dialog.h"

namespace rext {

namespace {

const char kStateSection[] = "velmora";
constexpr int kPathBufferSize = 4096;  // what GetUserFileNameForRead needs
constexpr int kYesNo = 4;
constexpr int kYes = 6;

// One key per folder: a path may hold any character a list would separate on.
std::string FolderKey(size_t index) { return "media_folder_" + std::to_string(index + 1); }

bool IsFolder(const std::string& path) { return velm::platform::Status(path).isFolder; }

// The folder of the file the user chose, or what was chosen when it is one.
std::string FolderOfChoice(const std::string& chosen) {
  if (chosen.empty() || IsFolder(chosen)) return chosen;
  return velm::DirName(chosen);
}

std::string AskWithFileDialog(const std::string& startFolder) {
  std::vector<char> buffer(kPathBufferSize, 0);
  // Opened in startFolder: a folder path ending in a separator.
  const std::string start =
      startFolder.empty() ? "" : velm::NativeSeparators(velm::JoinPath(startFolder, ""));
  if (start.size() < buffer.size()) start.copy(buffer.data(), start.size());
  if (!GetUserFileNameForRead(buffer.data(), "Choose any file in the folder to search for the media",
                              ""))
    return "";
  buffer.back() = 0;
  return FolderOfChoice(buffer.data());
}

}  // namespace

std::vector<std::string> RememberedMediaFolders() {
  std::vector<std::string> folders;
  if (!GetExtState) return folders;
  for (size_t i = 0; i < velm::kRememberedMediaFolders; ++i) {
    const char* value = GetExtState(kStateSection, FolderKey(i).c_str());
    if (!value || !*value) break;
    folders.push_back(value);
  }
  return folders;
}

void RememberMediaFolders(const std::vector<std::string>& folders) {
  if (!SetExtState) return;
  std::vector<std::string> kept;
  // The host's settings file holds one line per value.
  for (const std::string& folder : folders)
    if (folder.find_first_of("\r\n") == std::string::npos) kept.push_back(folder);
  for (size_t i = 0; i < velm::kRememberedMediaFolders; ++i)
    SetExtState(kStateSection, FolderKey(i).c_str(), i < kept.size() ? kept[i].c_str() : "",
                true);
}

std::string AskForMediaFolder(const std::string& title, size_t missing,
                              const std::string& startFolder) {
  // The file dialog is also the fallback where the system has no picker.
  if (!ShowMessageBox || !GetUserFileNameForRead) return "";
  const std::string question =
      std::to_string(missing) + " media files were not found. Search a folder for them?";
  if (ShowMessageBox(question.c_str(), title.c_str(), kYesNo) != kYes) return "";
  std::string folder;
  switch (velm::platform::ChooseFolder(MainWindow, "Search a folder for the missing media",
                                       folder)) {
    case velm::platform::FolderChoice::kChosen:
      return folder;
    case velm::platform::FolderChoice::kCancelled:
      return "";
    case velm::platform::FolderChoice::kUnavailable:
      break;
  }
  return AskWithFileDialog(startFolder);
}

}  // namespace rext
