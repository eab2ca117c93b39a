// XML text -> ConvertProjectXml. A failure says why and writes no line; a
// success writes a project our own RPP parser reads back.
#include <string>

#include "convert/convert.h"
#include "fuzz_support.h"
#include "rpp/rpp.h"
#include "util/paths.h"

namespace velm_fuzz {
namespace {

class ConvertedProjectSink : public velm::RppSink {
 public:
  size_t lines = 0;
  std::string text;
  void Line(const std::string& line) override {
    ++lines;
    text += line;
    text += '\n';
  }
};

}  // namespace

int FuzzProjectXml(const uint8_t* data, size_t size) {
  static const char* const kTarget = "project_xml";
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string source = velm::JoinPath(ScratchFolder("xml"), "project.xml");
  ConvertedProjectSink sink;
  velm::ConvertOptions options;
  velm::ConvertReport report;
  std::string error;
  if (!velm::ConvertProjectXml(text, source, sink, options, report, error)) {
    if (error.empty()) return Broken(kTarget, "a failed conversion gives no error");
    if (sink.lines != 0) return Broken(kTarget, "a failed conversion wrote lines");
    return 0;
  }
  if (sink.text.rfind("<REAPER_PROJECT", 0) != 0)
    return Broken(kTarget, "the project does not start with <REAPER_PROJECT");
  velm::RppTree root;
  if (!velm::ParseRpp(sink.text, root, error))
    return Broken(kTarget, "the converted project does not parse");
  return 0;
}

}  // namespace velm_fuzz
