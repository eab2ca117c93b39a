// XML text -> ConvertProjectXml. A failure says why and writes no line; a
// success writes one whole project chunk.
#include <string>

#include "convert/convert.h"
#include "fuzz_support.h"
#include "util/paths.h"

namespace velm_fuzz {

int FuzzProjectXml(const uint8_t* data, size_t size) {
  static const char* const kTarget = "project_xml";
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string source = velm::JoinPath(ScratchFolder("xml"), "project.xml");
  ProjectLines sink;
  velm::ConvertOptions options;
  velm::ConvertReport report;
  std::string error;
  if (!velm::ConvertProjectXml(text, source, sink, options, report, error)) {
    if (error.empty()) return Broken(kTarget, "a failed conversion gives no error");
    if (!sink.lines.empty()) return Broken(kTarget, "a failed conversion wrote lines");
    return 0;
  }
  if (const char* problem = ProjectShapeProblem(sink.lines)) return Broken(kTarget, problem);
  return 0;
}

}  // namespace velm_fuzz
