// Archive bytes -> ZipReader::Open -> every entry read (bounded) and every
// entry with a safe name extracted into a scratch media folder; then the
// archive converted as a DAWproject. Nothing may appear outside the media
// folder, extracted files must match their entries, a failed conversion
// must give an error and no lines, and a successful one one whole project.
#include <string>
#include <vector>

#include "archive/entry_extractor.h"
#include "archive/entry_names.h"
#include "archive/zip_reader.h"
#include "convert/dawproject.h"
#include "fuzz_support.h"
#include "util/files.h"
#include "util/paths.h"

namespace velm_fuzz {
namespace {

constexpr size_t kMaxEntriesTried = 64;
constexpr uint64_t kMaxRead = 4 << 20;

// The names directly in folder.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  velm::ListDirectory(folder, names, isFolder);
  return names;
}

}  // namespace

int FuzzDawproject(const uint8_t* data, size_t size) {
  static const char* const kTarget = "dawproject";
  const std::string root = ScratchFolder("dawproject");
  EmptyFolder(root);
  const std::string path = velm::JoinPath(root, "in.dawproject");
  const std::string media = velm::JoinPath(root, "media");
  if (!WriteBytes(path, data, size)) return 0;
  velm::ZipReader reader;
  std::string error;
  if (!reader.Open(path, error)) {
    if (error.empty()) return Broken(kTarget, "a failed open gives no error");
    return 0;
  }
  velm::EntryExtractor extractor(reader, media);
  size_t tried = 0;
  for (const velm::ZipEntry& entry : reader.Entries()) {
    if (++tried > kMaxEntriesTried) break;
    std::string bytes;
    const bool read = reader.ReadEntry(entry, kMaxRead, bytes, error);
    if (!read && error.empty()) return Broken(kTarget, "a failed entry read gives no error");
    if (read && bytes.size() != entry.size) return Broken(kTarget, "an entry read has another size");
    if (entry.size > kMaxRead) continue;
    std::string out;
    error.clear();
    if (extractor.Extract(entry, out, error)) {
      if (!velm::IsSafeEntryPath(entry.name) || velm::DirName(out) != media)
        return Broken(kTarget, "an entry was extracted outside the media folder");
      std::vector<uint8_t> written;
      if (read && (!velm::ReadFileBytes(out, written) ||
                   std::string(written.begin(), written.end()) != bytes))
        return Broken(kTarget, "an extracted file differs from its entry");
    } else if (error.empty()) {
      return Broken(kTarget, "a failed extraction gives no error");
    }
  }
  for (const std::string& name : Names(root))
    if (name != "in.dawproject" && name != "media")
      return Broken(kTarget, "extraction wrote outside the media folder");

  EmptyFolder(media);
  ProjectLines sink;
  velm::ConvertOptions options;
  options.mediaFolder = media;
  velm::ConvertReport report;
  error.clear();
  if (!velm::ConvertDawProject(path, sink, options, report, error)) {
    if (error.empty() || !sink.lines.empty())
      return Broken(kTarget, "a failed conversion gives no error or wrote lines");
  } else if (const char* problem = ProjectShapeProblem(sink.lines)) {
    return Broken(kTarget, problem);
  }
  for (const std::string& name : Names(root))
    if (name != "in.dawproject" && name != "media")
      return Broken(kTarget, "the conversion wrote outside the media folder");
  return 0;
}

}  // namespace velm_fuzz
