// The folders the user named for missing media (--search-folder, or the
// folder chosen in the extension): WAV, AIFF and other media are found there
// by file name, as MXF media are by name and identity (mxf_media.cpp).
#include "import/importer.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm {
namespace aafimport {
namespace {

constexpr int kSearchDepth = 4;
// A folder may be a whole drive: its listing stops after this many entries,
// shared by all search folders.
constexpr int64_t kEntryBudget = 200000;

void ListFiles(const std::string& folder, int depth, int64_t& budget,
               std::map<std::string, std::string>& out) {
  if (depth > kSearchDepth || budget <= 0) return;
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (!ListDirectory(folder, names, isFolder)) return;
  budget -= static_cast<int64_t>(names.size());
  // The first file of a name wins, a folder's own files before its sub-folders'.
  for (size_t i = 0; i < names.size(); ++i)
    if (!isFolder[i]) out.emplace(ToLower(names[i]), NativeSeparators(JoinPath(folder, names[i])));
  for (size_t i = 0; i < names.size(); ++i)
    if (isFolder[i]) ListFiles(JoinPath(folder, names[i]), depth + 1, budget, out);
}

}  // namespace

std::string Importer::FindInSearchFolders(const std::string& fileName) {
  if (options.searchFolders.empty() || fileName.empty()) return std::string();
  if (!searchFolderFiles) {
    searchFolderFiles = std::make_unique<std::map<std::string, std::string>>();
    int64_t budget = kEntryBudget;
    for (const std::string& folder : options.searchFolders)
      ListFiles(NativeSeparators(folder), 0, budget, *searchFolderFiles);
  }
  const auto found = searchFolderFiles->find(ToLower(fileName));
  return found == searchFolderFiles->end() ? std::string() : found->second;
}

}  // namespace aafimport
}  // namespace velm
