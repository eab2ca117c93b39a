// Extracts archive entries into one folder, each under a name of its own:
// nothing already there is overwritten, and a file identical to the entry is
// reused instead of written again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/zip_reader.h"

namespace velm {

class EntryExtractor {
 public:
  // Space kept free on the target file system after extraction.
  static constexpr uint64_t kReserveBytes = 64ull << 20;

  EntryExtractor(const ZipReader& reader, std::string folder);

  // Creates the folder and checks that the declared sizes of the entries
  // (those not already present) fit in its free space.
  bool Prepare(const std::vector<const ZipEntry*>& entries, std::string& error);

  // Extracts the entry, streamed, through a temporary file moved into place
  // under a free name; path receives the file used. An entry asked for twice
  // is extracted once.
  bool Extract(const ZipEntry& entry, std::string& path, std::string& error);

  const std::string& Folder() const { return folder_; }

 private:
  bool SameContent(const ZipEntry& entry, const std::string& path) const;
  bool WriteNew(const ZipEntry& entry, const std::string& target, bool& taken,
                std::string& error);

  const ZipReader& reader_;
  std::string folder_;
  std::map<int64_t, std::string> extracted_;  // entry index -> file
};

// The free space of the file system holding folder, or -1 when unknown.
int64_t AvailableSpace(const std::string& folder);

}  // namespace velm
