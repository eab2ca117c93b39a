#include "mxf/mxf_index.h"

#include "util/files.h"
#include "util/paths.h"

namespace velm {
namespace mxf {

void MxfFolderIndex::AddFolder(const std::string& folder, int maxDepth) {
  if (folder.empty()) return;
  ListFolder(NativeSeparators(folder), 0, maxDepth);
}

void MxfFolderIndex::ListFolder(const std::string& folder, int depth, int maxDepth) {
  if (depth > maxDepth || entryBudget_ <= 0 || !folders_.insert(folder).second) return;
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (!ListDirectory(folder, names, isFolder)) return;
  entryBudget_ -= static_cast<int64_t>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (isFolder[i] || LowerExtension(names[i]) != "mxf") continue;
    const size_t index = files_.size();
    files_.push_back(NativeSeparators(JoinPath(folder, names[i])));
    byName_.emplace(ToLower(names[i]), index);  // the first one found wins
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (isFolder[i]) ListFolder(JoinPath(folder, names[i]), depth + 1, maxDepth);
  }
}

std::string MxfFolderIndex::FindByName(const std::string& fileName) const {
  const auto it = byName_.find(ToLower(fileName));
  return it == byName_.end() ? std::string() : files_[it->second];
}

void MxfFolderIndex::ReadHeaders() {
  for (; headersRead_ < files_.size(); ++headersRead_) {
    MxfAudioInfo info;
    ReadMxfHeader(files_[headersRead_], info);
    if (info.hasPackageUid) byUmid_.emplace(info.packageUid, headersRead_);
  }
}

std::string MxfFolderIndex::FindByUmid(const std::vector<Umid>& umids) {
  ReadHeaders();
  for (const Umid& u : umids) {
    const auto it = byUmid_.find(u);
    if (it != byUmid_.end()) return files_[it->second];
  }
  return std::string();
}

}  // namespace mxf
}  // namespace velm
