// An independent compound-file reader (python3-olefile) opens a file written
// by AafWriter and must see the same storages, CLSIDs and stream contents
// as the in-memory layout of the same graph.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "aaf/aaf_writer.h"
#include "aaf/aaf_writer_impl.h"
#include "support/olefile.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "util/files.h"
#include "util/paths.h"
#include "writer_layout_util.h"

namespace velm {
namespace {

const char* const kListScript = R"(import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
print("header", ole.header_clsid.lower())
print("root", ole.root.clsid.lower())
for path in ole.listdir(streams=True, storages=True):
    name = "/".join(path)
    kind = ole.get_type(path)
    if kind == olefile.STGTY_STREAM:
        print("stream\t%s\t%d %s" % (name, ole.get_size(path), ole.openstream(path).read().hex()))
    else:
        print("storage\t%s\t%s" % (name, ole.getclsid(path).lower()))
)";

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Every storage and stream of the in-memory tree, keyed by path, as the
// script prints them.
void Describe(const CfbWriter& cfb, int node, const std::string& prefix,
              std::map<std::string, std::string>& out, const std::vector<uint8_t>& essence) {
  for (int c : cfb.nodes[node].children) {
    const CfbWriter::Node& n = cfb.nodes[c];
    const std::string path = prefix + test::Utf8Name(n.name);
    if (n.type == 1) {
      out[path] = "storage " + AuidToString(n.clsid);
      Describe(cfb, c, path + "/", out, essence);
    } else {
      const std::vector<uint8_t>& data = n.sourcePath.empty() ? n.data : essence;
      out[path] = "stream " + std::to_string(n.size) + " " + Hex(data);
    }
  }
}

TEST(AafWriterOlefile, IndependentReaderSeesTheLayout) {
  const std::string python = testsupport::PythonWithOlefile();
  if (python.empty()) GTEST_SKIP() << "python3-olefile is not available";

  const testsupport::TempFolder scratch("velm_writer_olefile_");
  const std::string stem = scratch / "graph";
  const std::string essencePath = stem + "_essence.bin";
  const std::string aafPath = stem + ".aaf";
  const std::string scriptPath = stem + "_list.py";
  std::vector<uint8_t> essence(5000);
  for (size_t i = 0; i < essence.size(); ++i) essence[i] = uint8_t(i * 7 + 3);
  {
    FilePtr f(OpenFile(essencePath, "wb"));
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(essence.data(), 1, essence.size(), f.get()), essence.size());
    FilePtr s(OpenFile(scriptPath, "wb"));
    ASSERT_TRUE(s);
    std::fputs(kListScript, s.get());
  }

  AafWriter written;
  std::string error;
  ASSERT_TRUE(written.Write(aafPath, test::BuildSmallGraph(written, essencePath, essence.size()), error))
      << error;
  AafWriter laidOut;
  CfbWriter cfb;
  ASSERT_TRUE(laidOut.impl().Layout(cfb, test::BuildSmallGraph(laidOut, essencePath, essence.size()), error));

  std::map<std::string, std::string> expected, seen;
  Describe(cfb, 0, "", expected, essence);
  std::istringstream lines(
      testsupport::UnixLines(testsupport::RunProgram({python, scriptPath, aafPath}).out));
  std::string kind, line, headerClsid, rootClsid;
  while (std::getline(lines, line)) {
    // kind TAB path TAB details (names may hold spaces)
    const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    if (line.compare(0, 7, "header ") == 0) headerClsid = line.substr(7);
    if (line.compare(0, 5, "root ") == 0) rootClsid = line.substr(5);
    if (tab2 == std::string::npos) continue;
    kind = line.substr(0, tab1);
    seen[line.substr(tab1 + 1, tab2 - tab1 - 1)] = kind + " " + line.substr(tab2 + 1);
  }
  EXPECT_EQ(headerClsid, "0d010201-0200-0000-060e-2b3403020101");
  EXPECT_EQ(rootClsid, "b3b398a5-1c90-11d4-8053-080036210804");
  EXPECT_EQ(seen["MetaDictionary-1"], "storage " + AuidToString(AuidFromString(FindClassModel("MetaDictionary")->auid)));
  EXPECT_EQ(seen["Header-2"], "storage " + AuidToString(AuidFromString(FindClassModel("Header")->auid)));
  EXPECT_EQ(seen["Header-2/Content-3b03/EssenceData-1902{0}/Data-2702"],
            "stream 5000 " + Hex(essence));
  EXPECT_GT(seen.size(), 100u);  // the meta-dictionary alone has dozens of storages
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace velm
