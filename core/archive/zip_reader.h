// Reading ZIP archives through libzip, with the checks that make a hostile
// archive fail cleanly: names are validated, duplicate names and entries that
// claim more compressed data than the archive holds are refused, and every read
// is bounded by the entry's declared size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velm {

struct ZipEntry {
  int64_t index = 0;          // position in the central directory
  std::string name;           // as stored (raw bytes)
  uint64_t size = 0;          // declared uncompressed size
  uint64_t compressedSize = 0;
  uint32_t crc = 0;
  bool encrypted = false;
  bool directory = false;     // the name ends in '/'
  bool utf8Name = true;       // the stored name is valid UTF-8
};

class ZipReader {
 public:
  // Limits against archives built to exhaust the machine.
  static constexpr int64_t kMaxEntries = 200000;
  // Deflate cannot exceed about 1032:1; anything declaring more than this
  // is lying about its sizes.
  static constexpr uint64_t kMaxRatio = 1000;

  ZipReader();
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens the archive and reads its directory. False with error set when the
  // file is not a ZIP archive, is truncated or damaged, names two entries
  // alike, or declares more compressed data than it holds.
  bool Open(const std::string& path, std::string& error);

  const std::vector<ZipEntry>& Entries() const { return entries_; }
  uint64_t ArchiveSize() const { return archiveSize_; }

  // The entry stored under exactly this name, or null.
  const ZipEntry* Find(const std::string& name) const;

  // Reads an entry whole into memory; refuses entries larger than maxBytes,
  // encrypted ones and ones whose declared ratio is beyond kMaxRatio.
  bool ReadEntry(const ZipEntry& entry, uint64_t maxBytes, std::string& out,
                 std::string& error) const;

  // Streams an entry into an open file descriptor, never writing more than its
  // declared size; the CRC is checked at the end. Same refusals as ReadEntry.
  bool StreamEntry(const ZipEntry& entry, int fd, std::string& error) const;

  // Calls visit(data, size) on each block of the entry; visit returning false
  // stops with error "stopped". For comparisons without a file.
  template <class Visit>
  bool VisitEntry(const ZipEntry& entry, Visit visit, std::string& error) const {
    return Blocks(entry, &visit, [](void* v, const char* d, size_t n) {
      return (*static_cast<Visit*>(v))(d, n);
    }, error);
  }

  // Why an entry cannot be read, or empty when it can.
  static std::string Refusal(const ZipEntry& entry);

 private:
  bool Blocks(const ZipEntry& entry, void* context,
              bool (*sink)(void*, const char*, size_t), std::string& error) const;

  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::vector<ZipEntry> entries_;
  uint64_t archiveSize_ = 0;
};

}  // namespace velm
