// Every AAF file of the corpus opens and its whole object graph walks; the
// identification agrees with the independent listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "aaf/aaf_reader.h"
#include "aaf/definitions.h"
#include "aaf/model_ids.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

using velm::AafReader;

namespace {

std::string CorpusDir() {
#ifdef VELM_CORPUS_DIR
  std::vector<std::string> names;
  std::vector<bool> isFolder;
  if (velm::ListDirectory(std::string(VELM_CORPUS_DIR) + "/aaf", names, isFolder)) return VELM_CORPUS_DIR;
#endif
  return "";
}

std::vector<std::string> CorpusFiles(const std::string& dir) {
  std::vector<std::string> names, files;
  std::vector<bool> isFolder;
  velm::ListDirectory(dir + "/aaf", names, isFolder);
  for (size_t i = 0; i < names.size(); ++i)
    if (!isFolder[i] && velm::LowerExtension(names[i]) == "aaf") files.push_back(names[i]);
  return files;
}

// Value of "Key : value" in a listing, first occurrence.
std::string ListingValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(" : ");
    if (colon == std::string::npos) continue;
    std::string k = line.substr(0, colon);
    k.erase(0, k.find_first_not_of(' '));
    k.erase(k.find_last_not_of(' ') + 1);
    if (k == key) return line.substr(colon + 3);
  }
  return "";
}

// Visits every object reachable through strong references and touches every
// property through the decoders; returns the number of objects.
size_t Walk(const AafReader& reader, AafReader::Object root) {
  std::set<AafReader::Object> seen;
  std::vector<AafReader::Object> todo{root};
  while (!todo.empty()) {
    AafReader::Object obj = todo.back();
    todo.pop_back();
    if (!obj || !seen.insert(obj).second) continue;
    reader.ClassName(obj);
    for (const auto& entry : obj->props) {
      const uint16_t pid = entry.first;
      switch (entry.second.storedForm) {
        case 0x22: todo.push_back(reader.Ref(obj, pid)); break;
        case 0x32:
        case 0x3A:
          for (const auto& element : reader.Refs(obj, pid)) todo.push_back(element);
          break;
        default: {
          double d;
          std::string s;
          velm::Auid key;
          reader.Int(obj, pid, 0);
          reader.String(obj, pid);
          reader.IndirectNumber(obj, pid, d);
          reader.WeakRefKey(obj, pid, key);
          reader.StreamEntry(obj, pid);
        }
      }
    }
  }
  return seen.size();
}

TEST(ReaderCorpus, EveryFileOpensAndWalks) {
  const std::string dir = CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no corpus";
  const std::vector<std::string> files = CorpusFiles(dir);
  ASSERT_FALSE(files.empty());
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    AafReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(dir + "/aaf/" + name, error)) << error;
    ASSERT_NE(reader.metaDictionary, nullptr);
    EXPECT_GT(Walk(reader, reader.Load(0)), 20u);

    // The last identification names the application, as in the listing.
    const auto idents = reader.Refs(reader.header, velm::aaf::Header::IdentificationList);
    ASSERT_FALSE(idents.empty());
    const std::string listing = dir + "/expected/" + name + ".expected";
    if (velm::FileExists(listing)) {
      EXPECT_EQ(reader.String(idents.back(), velm::aaf::Identification::CompanyName),
                ListingValue(listing, "CompanyName"));
      EXPECT_EQ(reader.String(idents.back(), velm::aaf::Identification::ProductName),
                ListingValue(listing, "ProductName"));
    }

    // Mobs are found through the file's content storage and classified
    // through the meta-dictionary; every file holds a composition.
    const auto content = reader.Ref(reader.header, velm::aaf::Header::Content);
    int compositions = 0;
    for (const auto& mob : reader.Refs(content, velm::aaf::ContentStorage::Mobs)) {
      EXPECT_TRUE(reader.IsA(mob, velm::aaf::Mob::kClass)) << reader.ClassName(mob);
      if (reader.IsA(mob, velm::aaf::CompositionMob::kClass)) ++compositions;
    }
    EXPECT_GT(compositions, 0);
    // Definitions and the names of properties the writers add.
    EXPECT_EQ(reader.DefinitionName(velm::aaf::kDataDefSound).empty(), false);
    EXPECT_EQ(reader.PidByName("Length"), velm::aaf::Component::Length);
  }
}

// Copies of a corpus file with bytes overwritten at pseudo-random places
// (properties streams, index streams, names, the directory alike) open or
// fail with a message, and whatever opens walks without a crash.
TEST(ReaderCorpus, DamagedCopiesNeverCrash) {
  const std::string dir = CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no corpus";
  std::vector<uint8_t> original;
  ASSERT_TRUE(velm::ReadFileBytes(dir + "/aaf/DR_Markers.aaf", original));
  const std::string path = velm::JoinPath(velm::TempDirectory(), "velm_reader_damaged_" + std::to_string(velm::platform::ProcessId()) + ".aaf");
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  int opened = 0;
  for (int copy = 0; copy < 40; ++copy) {
    std::vector<uint8_t> bytes = original;
    for (int n = 0; n < 1 + copy % 8; ++n) {
      const size_t at = 512 + (next() >> 4) % (bytes.size() - 512);
      bytes[at] = uint8_t(next() >> 16);
    }
    {
      velm::FilePtr f(velm::OpenFile(path, "wb"));
      ASSERT_TRUE(f);
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
    }
    AafReader reader;
    std::string error;
    if (!reader.Open(path, error)) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    ++opened;
    Walk(reader, reader.Load(0));
  }
  velm::RemoveFile(path);
  EXPECT_GT(opened, 0);
}

}  // namespace
