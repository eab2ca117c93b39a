// The MXF files of a few folder trees, found by file name or by the UMID of
// their file package. Folders are listed once; headers are read once, on the
// first identity lookup, and only their header partitions.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mxf/mxf_header.h"

namespace velm {
namespace mxf {

class MxfFolderIndex {
 public:
  // Adds the .mxf files in folder and up to maxDepth levels below it. The
  // entry budget is shared by all folders of the index.
  void AddFolder(const std::string& folder, int maxDepth = 4);

  // Case-insensitive file name; empty when there is none.
  std::string FindByName(const std::string& fileName) const;
  // The file whose package UID is one of umids; empty when there is none.
  std::string FindByUmid(const std::vector<Umid>& umids);

  size_t FileCount() const { return files_.size(); }
  // Number of headers read so far (each file at most once).
  size_t HeadersRead() const { return headersRead_; }

 private:
  void ListFolder(const std::string& folder, int depth, int maxDepth);
  void ReadHeaders();

  std::set<std::string> folders_;
  std::vector<std::string> files_;
  std::map<std::string, size_t> byName_;
  std::map<Umid, size_t> byUmid_;
  size_t headersRead_ = 0;
  int64_t entryBudget_ = 200000;
};

}  // namespace mxf
}  // namespace velm
