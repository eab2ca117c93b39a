// Reads a Microsoft compound file (structured storage), version 3 (512-byte
// sectors) or version 4 (4096-byte sectors): allocation tables, directory,
// children by name and stream content, whole or by byte range. Defensive:
// every chain is bounded and every index checked, so a damaged file gives a
// message or a failed read, never a crash.
//
// The directory of a file with many objects is most of the file, so it is
// not kept in memory: Open walks it once and keeps per entry only its type,
// a hash of its name and its place among its parent's children (13 bytes
// where a parsed entry took over 100); names, sizes and class ids are read
// back from the file through a small cache of directory sectors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "util/files.h"

namespace velm {

class CfbReader {
 public:
  struct Entry {
    std::u16string name;           // at most 31 code units
    int type = 0;                  // 0 unused, 1 storage, 2 stream, 5 root
    std::array<uint8_t, 16> clsid{};
    uint32_t start = 0;            // first sector, or mini sector for mini streams
    uint64_t size = 0;             // stream size in bytes
  };

  FilePtr file;                  // open from Open until destruction
  uint32_t sectorSize = 512;
  uint32_t miniCutoff = 4096;
  std::vector<uint32_t> fat;
  std::vector<uint32_t> miniFat;
  std::vector<uint32_t> miniStreamSectors;  // the root entry's chain

  CfbReader() = default;
  ~CfbReader() = default;
  CfbReader(const CfbReader&) = delete;
  CfbReader& operator=(const CfbReader&) = delete;

  // Opens and loads the file. False with error set when it is not a usable
  // compound file.
  bool Open(const std::string& path, std::string& error);

  // Directory entries, numbered as in the file; 0 is the root.
  size_t EntryCount() const { return types_.size(); }
  // The entry as the file holds it; an empty entry (type 0) when index is out
  // of range or cannot be read.
  Entry GetEntry(int index) const;
  int Type(int index) const;
  uint64_t StreamSize(int index) const;
  std::array<uint8_t, 16> Clsid(int index) const;
  // The in-order walk of the entry's sibling tree of children.
  std::vector<uint32_t> Children(int parent) const;
  size_t ChildCount(int parent) const;

  // Entry number of the first child of parent whose name matches ignoring
  // case, or -1. The byte variant takes each byte as one code unit.
  int Child(int parent, const std::u16string& name) const;
  int Child(int parent, const std::string& name) const;

  // Reads the whole stream of entry into out (resized to the stream size).
  bool ReadStream(int entry, std::vector<uint8_t>& out);
  // Reads exactly length bytes from offset of entry's stream into dest.
  bool ReadStreamRange(int entry, uint64_t offset, size_t length, uint8_t* dest);
  // Appends length bytes from offset of entry's stream to out, inside the
  // kernel where it can (no trip through memory), else through buffer.
  bool CopyStreamRange(int entry, uint64_t offset, uint64_t length, std::FILE* out,
                       std::vector<uint8_t>& buffer);

  // Follows a chain from start through table; false when it leaves the table
  // or loops.
  bool Chain(uint32_t start, std::vector<uint32_t>& out, const std::vector<uint32_t>& table) const;

 private:
  // Where the last regular-stream read ended, so that reading a large stream
  // piece by piece does not walk its chain from the start every time.
  struct ReadPosition {
    int entry = -1;
    uint64_t sectorIndex = 0;  // position of sector in the entry's chain
    uint32_t sector = 0;
  };
  // The sibling links of one entry, kept only while Open walks the trees.
  struct Links {
    uint32_t left = 0xFFFFFFFFu;
    uint32_t right = 0xFFFFFFFFu;
    uint32_t child = 0xFFFFFFFFu;
  };
  // Where a stream's content starts and how long it is.
  struct StreamPlace {
    uint32_t start = 0;
    uint64_t size = 0;
  };

  bool ReadAt(uint64_t offset, uint8_t* dest, size_t n) const;
  // The 128 bytes of directory entry index, from the cache of directory
  // sectors; null when index is out of range or the sector cannot be read.
  // Valid until the next call.
  const uint8_t* Slot(uint32_t index) const;
  bool Place(int entry, StreamPlace& place) const;
  // Whether the name of entry equals folded (already case-folded) units.
  bool NameMatches(uint32_t entry, const std::u16string& folded) const;
  // Appends the in-order walk of the sibling tree at node to children_.
  void CollectChildren(uint32_t node, int depth, const std::vector<Links>& links,
                       std::vector<bool>& taken);
  // Visits the file ranges holding length bytes from offset of a regular
  // (not mini) stream, in order, one run of consecutive sectors at a time:
  // visit(file offset, bytes before this run, run length).
  bool ForEachRun(int entry, uint32_t start, uint64_t offset, uint64_t length,
                  const std::function<bool(uint64_t, uint64_t, uint64_t)>& visit);
  // The cached copy of sector, read when it is not cached; null when the
  // sector lies beyond the file. size is set to its bytes in the file.
  const uint8_t* CachedSector(uint32_t sector, size_t& size);
  bool CanHold(const StreamPlace& place);

  uint64_t fileSize_ = 0;
  ReadPosition lastRead_;
  // The regular sectors read last for mini-stream data: small streams lie in
  // 64-byte pieces side by side, so one read serves many pieces (a seek and
  // a read per piece dominated the opening of files with many objects). A
  // few slots, because an object's properties and its collection indexes are
  // read in turn from different places.
  struct CachedSectorSlot {
    uint32_t sector = 0xFFFFFFFFu;
    std::vector<uint8_t> bytes;
  };
  static constexpr size_t kCachedSectors = 8;
  CachedSectorSlot sectorCache_[kCachedSectors];
  size_t nextCacheSlot_ = 0;

  // The directory: per entry its type and the hash of its case-folded name;
  // the children of entry i are children_[childStart_[i] .. childStart_[i+1]).
  std::vector<uint32_t> directorySectors_;
  std::vector<uint8_t> types_;
  std::vector<uint32_t> nameHashes_;
  std::vector<uint32_t> childStart_;
  std::vector<uint32_t> children_;
  // Directory sectors read last, one slot per sector number modulo the count.
  static constexpr size_t kDirectoryCacheSlots = 64;
  mutable std::vector<uint8_t> directoryCache_;
  mutable std::vector<uint32_t> directoryCacheTags_;
  // Storages with many children get their (name hash, position) pairs sorted,
  // so that finding each of n elements of a collection is not quadratic. The
  // indexes are dropped together when they would hold too many pairs.
  mutable std::map<int, std::vector<uint64_t>> childIndex_;
  mutable size_t indexedPairs_ = 0;
};

}  // namespace velm
