// The plug-in shows the host exactly its entry points (ReaperPluginEntry,
// and SWELL_dllMain where the host has SWELL) and nothing of the core or the
// C++ library it carries inside.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "support/run_program.h"
#include "util/files.h"

namespace {

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(b.at(at + i)) << (8 * i);
  return v;
}

// The names in a Windows DLL's export directory, read from the file.
std::set<std::string> PeExports(const std::vector<uint8_t>& b) {
  const size_t pe = Le(b, 0x3C, 4);
  if (Le(b, pe, 4) != 0x4550) throw std::runtime_error("no PE signature");
  const size_t sections = Le(b, pe + 6, 2);
  const size_t optional = pe + 24;
  const size_t optionalSize = Le(b, pe + 20, 2);
  const bool pe32plus = Le(b, optional, 2) == 0x20B;
  const uint32_t exportRva = Le(b, optional + (pe32plus ? 112 : 96), 4);
  std::set<std::string> names;
  if (exportRva == 0) return names;
  // Relative addresses become file offsets through the section table.
  auto offset = [&](uint32_t rva) -> size_t {
    for (size_t s = 0; s < sections; ++s) {
      const size_t h = optional + optionalSize + 40 * s;
      const uint32_t va = Le(b, h + 12, 4), size = Le(b, h + 16, 4), raw = Le(b, h + 20, 4);
      if (rva >= va && rva < va + size) return raw + (rva - va);
    }
    throw std::runtime_error("address outside every section");
  };
  const size_t dir = offset(exportRva);
  const uint32_t count = Le(b, dir + 24, 4);
  const size_t table = offset(Le(b, dir + 32, 4));
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    for (size_t at = offset(Le(b, table + 4 * i, 4)); b.at(at); ++at) name += static_cast<char>(b[at]);
    names.insert(name);
  }
  return names;
}

TEST(PluginExports, OnlyTheEntryPoints) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(velm::ReadFileBytes(VELM_PLUGIN_PATH, bytes));
  std::set<std::string> symbols;
  std::string listing;
  if (bytes.size() > 0x40 && bytes[0] == 'M' && bytes[1] == 'Z') {
    ASSERT_NO_THROW(symbols = PeExports(bytes));
  } else {
    testsupport::RunOptions quiet;
    quiet.errors = testsupport::ErrorOutput::kDropped;
    listing = testsupport::RunProgram({"nm", "-D", "--defined-only", VELM_PLUGIN_PATH}, quiet).out;
    if (listing.empty()) GTEST_SKIP() << "nm is not available";
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string address, kind, name;
      if (fields >> address >> kind >> name) symbols.insert(name);
    }
  }
  std::set<std::string> expected = {"ReaperPluginEntry"};
  if (fakehost::MenusThroughSwell()) expected.insert("SWELL_dllMain");
  EXPECT_EQ(symbols, expected) << listing;
}

}  // namespace
