// XML text -> ConvertProjectXml into a sink that checks nothing is written on
// failure.
#include <string>

#include "convert/convert.h"
#include "fuzz_support.h"
#include "util/paths.h"

namespace velm_fuzz {
namespace {

class CountingSink : public velm::RppSink {
 public:
  size_t lines = 0;
  void Line(const std::string&) override { ++lines; }
};

}  // namespace

int FuzzProjectXml(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string source = velm::JoinPath(ScratchFolder("xml"), "project.xml");
  CountingSink sink;
  velm::ConvertOptions options;
  velm::ConvertReport report;
  std::string error;
  const bool ok = velm::ConvertProjectXml(text, source, sink, options, report, error);
  if (!ok && (error.empty() || sink.lines != 0)) __builtin_trap();
  return 0;
}

}  // namespace velm_fuzz
