// Bytes -> AafReader -> AafToProjectXml with extraction into a scratch media
// folder emptied on every run, then the document through the converter.
#include <string>

#include "convert/convert.h"
#include "fuzz_support.h"
#include "import/aaf_import.h"
#include "util/paths.h"

namespace velm_fuzz {
namespace {

class NullSink : public velm::RppSink {
 public:
  void Line(const std::string&) override {}
};

}  // namespace

int FuzzAafImport(const uint8_t* data, size_t size) {
  const std::string folder = ScratchFolder("import");
  const std::string path = velm::JoinPath(folder, "in.aaf");
  const std::string media = ScratchFolder("import-media");
  EmptyFolder(media);
  if (!WriteBytes(path, data, size)) return 0;

  velm::ConvertOptions options;
  options.mediaFolder = media;
  velm::ConvertReport report;
  std::string xml, error;
  if (!velm::AafToProjectXml(path, options, velm::AafImportOptions(), xml, report, error)) {
    if (error.empty()) __builtin_trap();
  } else {
    NullSink sink;
    velm::ConvertReport convertReport;
    velm::ConvertProjectXml(xml, path, sink, options, convertReport, error);
  }
  EmptyFolder(media);
  return 0;
}

}  // namespace velm_fuzz
