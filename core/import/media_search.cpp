#include "import/media_search.h"

#include "rpp/rpp.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

namespace velm {

namespace {

class LineCollector : public RppSink {
 public:
  explicit LineCollector(std::vector<std::string>& lines) : lines_(lines) {}
  void Line(const std::string& line) override { lines_.push_back(line); }

 private:
  std::vector<std::string>& lines_;
};

// The text two spellings of one folder share.
std::string FolderKey(std::string folder) {
  folder = WithoutTrailingSeparators(NativeSeparators(folder));
#if defined(_WIN32)
  folder = ToLower(folder);
#endif
  return folder;
}

bool IsFolder(const std::string& path) { return platform::Status(path).isFolder; }

bool RunImport(const std::string& path, const ConvertOptions& convertOptions,
               const AafImportOptions& importOptions, std::vector<std::string>& lines,
               ConvertReport& report, std::string& error) {
  lines.clear();
  report = ConvertReport();
  LineCollector sink(lines);
  return ConvertAaf(path, sink, convertOptions, report, error, importOptions);
}

}  // namespace

std::vector<std::string> WithFolderFirst(const std::vector<std::string>& folders,
                                         const std::string& folder) {
  std::vector<std::string> out;
  if (!folder.empty()) out.push_back(folder);
  for (const std::string& f : folders) {
    if (out.size() >= kRememberedMediaFolders) break;
    bool known = f.empty();
    for (const std::string& kept : out) known = known || FolderKey(kept) == FolderKey(f);
    if (!known) out.push_back(f);
  }
  return out;
}

bool ImportAafFindingMedia(const std::string& path, const ConvertOptions& convertOptions,
                           const AafImportOptions& importOptions,
                           const std::vector<std::string>& remembered,
                           const AskForMediaFolder& ask, MediaSearchResult& result,
                           std::string& error) {
  result = MediaSearchResult();
  result.remembered = remembered;
  AafImportOptions options = importOptions;
  // A folder on a drive that is not there today is not listed as searched,
  // but stays remembered for when it is back.
  for (const std::string& folder : remembered)
    if (IsFolder(folder)) options.searchFolders.push_back(folder);
  if (!RunImport(path, convertOptions, options, result.lines, result.report, error))
    return false;
  const size_t missing = result.report.missingMedia.size();
  if (missing == 0 || !ask) return true;
  const std::string folder = ask(missing);
  if (folder.empty()) return true;
  result.chosenFolder = folder;
  options.searchFolders.insert(options.searchFolders.begin(), folder);
  std::vector<std::string> lines;
  ConvertReport report;
  std::string secondError;
  // The first import went through: a second that fails keeps its result.
  if (!RunImport(path, convertOptions, options, lines, report, secondError)) {
    result.report.warnings.push_back("The search for missing media in " + folder +
                                     " failed: " + secondError);
    return true;
  }
  result.chosenFolderHelped = report.missingMedia.size() < missing;
  result.lines = std::move(lines);
  result.report = std::move(report);
  if (result.chosenFolderHelped) result.remembered = WithFolderFirst(remembered, folder);
  return true;
}

}  // namespace velm
