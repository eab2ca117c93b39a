#include "convert/dawproject.h"

#include <map>
#include <vector>

#include <pugixml.hpp>

#include "archive/entry_extractor.h"
#include "archive/entry_names.h"
#include "archive/zip_reader.h"
#include "util/paths.h"
#include "util/xml_text.h"

namespace velm {

namespace {

// Documents larger than this are not project descriptions.
constexpr uint64_t kMaxDocumentBytes = 512ull << 20;

struct Embedded {
  pugi::xml_node file;
  const ZipEntry* entry = nullptr;
};

bool IsEmbedded(const pugi::xml_node& file) {
  // external defaults to false in both the document format and the converter.
  const std::string external = ToLower(file.attribute("external").value());
  return external != "true" && external != "1";
}

class ArchiveReader {
 public:
  ArchiveReader(const std::string& archivePath, const ConvertOptions& options,
                ConvertReport& report)
      : archivePath_(archivePath), options_(options), report_(report) {}

  bool Run(RppSink& sink, std::string& error);

 private:
  bool ReadDocuments(std::string& project, std::string& metadata, std::string& error);
  bool ExtractMedia(pugi::xml_document& document, std::string& error);
  void Warn(const std::string& text) { ++warnings_[text]; }

  const std::string& archivePath_;
  const ConvertOptions& options_;
  ConvertReport& report_;
  ZipReader zip_;
  std::map<std::string, int> warnings_;
};

bool ArchiveReader::ReadDocuments(std::string& project, std::string& metadata,
                                  std::string& error) {
  const ZipEntry* projectEntry = zip_.Find("project.xml");
  if (!projectEntry) {
    error = "the archive holds no project.xml: " + archivePath_;
    return false;
  }
  if (!zip_.ReadEntry(*projectEntry, kMaxDocumentBytes, project, error)) return false;
  if (const ZipEntry* metadataEntry = zip_.Find("metadata.xml")) {
    std::string why;
    if (!zip_.ReadEntry(*metadataEntry, kMaxDocumentBytes, metadata, why)) {
      metadata.clear();
      Warn("metadata.xml could not be read: " + why);
    }
  }
  return true;
}

bool ArchiveReader::ExtractMedia(pugi::xml_document& document, std::string& error) {
  std::vector<Embedded> embedded;
  std::vector<const ZipEntry*> entries;
  for (const pugi::xpath_node& x : document.select_nodes("//File[@path]")) {
    pugi::xml_node file = x.node();
    if (!IsEmbedded(file)) continue;
    const std::string path = file.attribute("path").value();
    if (path.empty()) continue;
    const ZipEntry* entry = IsSafeEntryPath(path) ? zip_.Find(path) : nullptr;
    std::string refusal;
    if (!IsSafeEntryPath(path)) refusal = "its path leads outside the archive";
    else if (!entry) refusal = "the archive does not hold it";
    else refusal = ZipReader::Refusal(*entry);
    if (!refusal.empty()) {
      Warn("Embedded media skipped (" + refusal + "): " + path);
      file.attribute("path").set_value("");
      continue;
    }
    embedded.push_back({file, entry});
    entries.push_back(entry);
  }
  if (embedded.empty()) return true;
  EntryExtractor extractor(zip_, DawProjectMediaFolder(archivePath_, options_));
  if (!extractor.Prepare(entries, error)) return false;
  bool any = false;
  for (Embedded& e : embedded) {
    std::string target, why;
    if (!extractor.Extract(*e.entry, target, why)) {
      Warn("Embedded media could not be extracted: " + std::string(e.file.attribute("path").value()) +
           " (" + why + ")");
      e.file.attribute("path").set_value("");
      continue;
    }
    e.file.attribute("path").set_value(target.c_str());
    if (e.file.attribute("external")) e.file.attribute("external").set_value("true");
    else e.file.append_attribute("external") = "true";
    any = true;
  }
  if (any) report_.extractedMediaFolder = extractor.Folder();
  return true;
}

bool ArchiveReader::Run(RppSink& sink, std::string& error) {
  if (!zip_.Open(archivePath_, error)) return false;
  std::string project, metadata;
  if (!ReadDocuments(project, metadata, error)) return false;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(project.data(), project.size());
  if (!parsed) {
    error = std::string("project.xml could not be parsed: ") + parsed.description();
    return false;
  }
  if (!document.child("Project")) {
    error = "project.xml has no <Project> element";
    return false;
  }
  if (!ExtractMedia(document, error)) return false;
  const std::string text = XmlText(document, "  ", pugi::format_default, pugi::encoding_utf8);
  for (const auto& [warning, count] : warnings_)
    report_.warnings.push_back(count > 1 ? warning + " (" + std::to_string(count) + "x)" : warning);
  return ConvertProjectDocuments(text, metadata, archivePath_, sink, options_, report_,
                                 error);
}

}  // namespace

std::string DawProjectMediaFolder(const std::string& archivePath, const ConvertOptions& options) {
  if (!options.mediaFolder.empty()) return options.mediaFolder;
  return JoinPath(DirName(archivePath), FileStem(archivePath) + "-media");
}

bool ConvertDawProject(const std::string& archivePath, RppSink& sink,
                       const ConvertOptions& options, ConvertReport& report, std::string& error) {
  ArchiveReader reader(archivePath, options, report);
  return reader.Run(sink, error);
}

}  // namespace velm
