// Writes the seed corpora from the RPP seeds with the project's own writers:
//   fuzz_make_seeds <rpp-seed-folder> <corpus-root>
// Each RPP file is copied to <root>/rpp_export, exported referenced and
// embedded into <root>/aaf_import and <root>/cfb_read, and each AAF file is
// imported into a project XML document in <root>/project_xml.
#include <cstdio>
#include <string>
#include <vector>

#include "cfb/cfb_writer.h"
#include "convert/convert.h"
#include "export/aaf_export.h"
#include "import/aaf_import.h"
#include "targets/fuzz_support.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

bool Save(const std::string& path, const std::string& text) {
  return velm_fuzz::WriteBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A compound file with a storage, a mini stream and a regular stream.
void SmallCompoundFile(const std::string& path) {
  velm::CfbWriter w;
  const int storage = w.AddStorage(0, u"Storage", velm::CfbWriter::Clsid{});
  w.AddStream(storage, u"small", std::vector<uint8_t>(100, 7));
  w.AddStream(0, u"large", std::vector<uint8_t>(5000, 9));
  w.AddStream(0, u"empty", {});
  std::string error;
  if (!w.Write(path, error)) std::fprintf(stderr, "%s\n", error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <rpp-seed-folder> <corpus-root>\n");
    return 2;
  }
  const std::string seeds = argv[1], root = argv[2];
  for (const char* t : {"rpp_export", "aaf_import", "cfb_read", "project_xml"})
    velm::CreateDirectories(velm::JoinPath(root, t));
  SmallCompoundFile(velm::JoinPath(root, "cfb_read/small.cfb"));

  std::vector<std::string> names;
  std::vector<bool> isFolder;
  velm::ListDirectory(seeds, names, isFolder);
  int failures = 0;
  for (const std::string& name : names) {
    std::vector<uint8_t> bytes;
    velm::ReadFileBytes(velm::JoinPath(seeds, name), bytes);
    Save(velm::JoinPath(root, "rpp_export/" + name), std::string(bytes.begin(), bytes.end()));
  }
  // The AAF seeds, as the replay test checks them against today's writer.
  std::string error;
  const std::string aafFolder = velm::JoinPath(root, "aaf_import");
  const std::vector<std::string> aafSeeds = velm_fuzz::WriteAafSeeds(seeds, aafFolder, error);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    ++failures;
  }
  for (const std::string& seed : aafSeeds) {
    const std::string aaf = velm::JoinPath(aafFolder, seed);
    std::vector<uint8_t> file;
    velm::ReadFileBytes(aaf, file);
    velm_fuzz::WriteBytes(velm::JoinPath(root, "cfb_read/" + seed), file.data(), file.size());
    velm::ConvertOptions convertOptions;
    convertOptions.mediaFolder = velm_fuzz::ScratchFolder("seed-media");
    velm::ConvertReport convertReport;
    std::string xml;
    if (!velm::AafToProjectXml(aaf, convertOptions, velm::AafImportOptions(), xml, convertReport,
                               error)) {
      std::fprintf(stderr, "%s: %s\n", aaf.c_str(), error.c_str());
      ++failures;
      continue;
    }
    Save(velm::JoinPath(root, "project_xml/" + velm::FileStem(seed) + ".xml"), xml);
  }
  return failures ? 1 : 0;
}
