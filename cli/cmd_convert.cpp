// velmora convert: project XML document -> REAPER project (.rpp).
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "convert/convert.h"
#include "rpp/rpp.h"
#include "util/files.h"
#include "util/paths.h"

namespace cli {
namespace {

const char kUsage[] =
    "usage: velmora convert PROJECT.xml [-o OUT.rpp]\n"
    "\n"
    "Converts a project XML document (DAW-interchange project description) into a\n"
    "REAPER project. Relative media paths are resolved against the folder of\n"
    "PROJECT.xml.\n"
    "\n"
    "  -o OUT.rpp  project to write (default: PROJECT.RPP)\n";

// Writes each RPP line, followed by a line feed, to an open file.
class FileSink : public velm::RppSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  void Line(const std::string& line) override {
    if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF) failed_ = true;
  }
  bool Failed() const { return failed_; }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

std::string DefaultOutput(const std::string& xmlPath) {
  const std::string ext = velm::LowerExtension(xmlPath);
  std::string base = xmlPath;
  if (!ext.empty()) base.resize(xmlPath.size() - ext.size() - 1);
  return base + ".RPP";
}

// The document's absolute path, so that media paths relative to it come out
// absolute and stay valid wherever the project is written.
std::string AbsolutePath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

// Converts into a temporary file that is moved into place only on success.
bool Convert(const std::string& xmlPath, const std::string& outPath, velm::ConvertReport& report,
             std::string& error) {
  std::vector<uint8_t> bytes;
  if (!velm::ReadFileBytes(xmlPath, bytes)) {
    error = "cannot read " + xmlPath;
    return false;
  }
  const std::string temp = outPath + ".tmp";
  velm::FilePtr file(velm::OpenFile(temp, "wb"));
  if (!file) {
    error = "cannot write " + temp;
    return false;
  }
  FileSink sink(file.get());
  velm::ConvertOptions options;
  bool ok = velm::ConvertProjectXml(std::string(bytes.begin(), bytes.end()), AbsolutePath(xmlPath), sink,
                                    options, report, error);
  if (ok && sink.Failed()) {
    error = "cannot write " + temp;
    ok = false;
  }
  if (std::fclose(file.release()) != 0 && ok) {
    error = "cannot write " + temp;
    ok = false;
  }
  if (ok && !velm::RenameFile(temp, outPath)) {
    error = "cannot move the project into place: " + outPath;
    ok = false;
  }
  if (!ok) velm::RemoveFile(temp);
  return ok;
}

}  // namespace

int RunConvert(const Args& args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string xmlPath, outPath;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o") {
      if (i + 1 >= args.size()) {
        PrintError("convert: -o needs a value");
        std::fputs(kUsage, stderr);
        return 2;
      }
      outPath = args[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      PrintError("convert: unknown option " + arg);
      std::fputs(kUsage, stderr);
      return 2;
    } else if (xmlPath.empty()) {
      xmlPath = arg;
    } else {
      PrintError("convert: only one project XML document can be converted at a time");
      return 2;
    }
  }
  if (xmlPath.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (outPath.empty()) outPath = DefaultOutput(xmlPath);

  velm::ConvertReport report;
  std::string error;
  bool ok;
  try {
    ok = Convert(xmlPath, outPath, report, error);
  } catch (const std::exception& e) {
    error = e.what();
    ok = false;
  }
  if (!ok) {
    PrintError(error);
    return 1;
  }
  std::string text = "Converted: " + std::to_string(report.trackCount) + " tracks, " +
                     std::to_string(report.itemCount) + " items.\n";
  if (!report.warnings.empty()) {
    text += "Not converted:\n";
    for (const std::string& warning : report.warnings) text += "- " + warning + "\n";
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}

}  // namespace cli
