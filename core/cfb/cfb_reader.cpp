#include "cfb/cfb_reader.h"

#include <algorithm>
#include <cstring>

#include "cfb/cfb_format.h"
#include "util/file_copy.h"
#include "util/platform.h"

namespace velm {

namespace {

using namespace cfb;

constexpr uint32_t kHeaderDifatEntries = 109;
constexpr int kMaxSiblingDepth = 64;
const char* const kNotCompound = "not a compound file (AAF files are Microsoft structured storage)";

bool IsChainEnd(uint32_t sector) { return sector == kEndOfChain || sector == kFreeSect; }

uint64_t SizeOfOpenFile(std::FILE* f) {
  return platform::StatusOf(platform::StreamDescriptor(f)).size;
}

// Code units of the name a directory entry holds (at most 31).
size_t NameUnits(const uint8_t* slot) {
  const uint16_t nameBytes = GetU16(slot + 0x40);
  return nameBytes >= 4 ? (std::min<size_t>(nameBytes, 64) - 2) / 2 : 0;
}

// FNV-1a over the case-folded code units of a name.
uint32_t HashFolded(const char16_t* units, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    h = (h ^ (units[i] & 0xFFu)) * 16777619u;
    h = (h ^ (units[i] >> 8)) * 16777619u;
  }
  return h;
}

uint32_t HashOfSlotName(const uint8_t* slot) {
  char16_t units[32];
  const size_t n = NameUnits(slot);
  for (size_t i = 0; i < n; ++i) units[i] = FoldCase(static_cast<char16_t>(GetU16(slot + 2 * i)));
  return HashFolded(units, n);
}

// Version 3 files keep only the low 32 bits of the size.
uint64_t SlotSize(const uint8_t* slot, uint32_t sectorSize) {
  return sectorSize == 512 ? GetU32(slot + 0x78) : GetU64(slot + 0x78);
}

// Storages with more children than this get a sorted index of name hashes;
// the indexes together hold at most kMaxIndexedPairs pairs (8 MiB).
constexpr size_t kIndexedChildren = 16;
constexpr size_t kMaxIndexedPairs = size_t{1} << 20;

}  // namespace

bool CfbReader::ReadAt(uint64_t offset, uint8_t* dest, size_t n) const {
  if (!file || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  // pread: one call, and no file position shared between the readers of
  // directory, tables and streams.
  const int fd = platform::StreamDescriptor(file.get());
  while (n > 0) {
    const int64_t got = platform::ReadAt(fd, dest, n, offset);
    if (got <= 0) return false;
    dest += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

const uint8_t* CfbReader::Slot(uint32_t index) const {
  const uint32_t perSector = sectorSize / kDirEntrySize;
  const size_t ordinal = index / perSector;
  if (index >= types_.size() || ordinal >= directorySectors_.size()) return nullptr;
  const size_t slot = ordinal % kDirectoryCacheSlots;
  uint8_t* bytes = &directoryCache_[slot * sectorSize];
  if (directoryCacheTags_[slot] != ordinal) {
    directoryCacheTags_[slot] = 0xFFFFFFFFu;
    if (!ReadAt((uint64_t{directorySectors_[ordinal]} + 1) * sectorSize, bytes, sectorSize))
      return nullptr;
    directoryCacheTags_[slot] = static_cast<uint32_t>(ordinal);
  }
  return bytes + (index % perSector) * kDirEntrySize;
}

CfbReader::Entry CfbReader::GetEntry(int index) const {
  Entry e;
  const uint8_t* slot = index < 0 ? nullptr : Slot(static_cast<uint32_t>(index));
  if (!slot) return e;
  const size_t units = NameUnits(slot);
  for (size_t i = 0; i < units; ++i) e.name.push_back(static_cast<char16_t>(GetU16(slot + 2 * i)));
  e.type = slot[0x42];
  std::memcpy(e.clsid.data(), slot + 0x50, 16);
  e.start = GetU32(slot + 0x74);
  e.size = SlotSize(slot, sectorSize);
  return e;
}

int CfbReader::Type(int index) const {
  return index < 0 || static_cast<size_t>(index) >= types_.size() ? 0 : types_[static_cast<size_t>(index)];
}

uint64_t CfbReader::StreamSize(int index) const {
  const uint8_t* slot = index < 0 ? nullptr : Slot(static_cast<uint32_t>(index));
  return slot ? SlotSize(slot, sectorSize) : 0;
}

std::array<uint8_t, 16> CfbReader::Clsid(int index) const {
  std::array<uint8_t, 16> clsid{};
  if (const uint8_t* slot = index < 0 ? nullptr : Slot(static_cast<uint32_t>(index)))
    std::memcpy(clsid.data(), slot + 0x50, 16);
  return clsid;
}

bool CfbReader::Place(int entry, StreamPlace& place) const {
  const uint8_t* slot = entry < 0 ? nullptr : Slot(static_cast<uint32_t>(entry));
  if (!slot) return false;
  place.start = GetU32(slot + 0x74);
  place.size = SlotSize(slot, sectorSize);
  return true;
}

std::vector<uint32_t> CfbReader::Children(int parent) const {
  if (parent < 0 || static_cast<size_t>(parent) + 1 >= childStart_.size()) return {};
  return std::vector<uint32_t>(children_.begin() + childStart_[static_cast<size_t>(parent)],
                               children_.begin() + childStart_[static_cast<size_t>(parent) + 1]);
}

size_t CfbReader::ChildCount(int parent) const {
  if (parent < 0 || static_cast<size_t>(parent) + 1 >= childStart_.size()) return 0;
  return childStart_[static_cast<size_t>(parent) + 1] - childStart_[static_cast<size_t>(parent)];
}

const uint8_t* CfbReader::CachedSector(uint32_t sector, size_t& size) {
  for (const CachedSectorSlot& slot : sectorCache_) {
    if (slot.sector == sector) {
      size = slot.bytes.size();
      return slot.bytes.data();
    }
  }
  const uint64_t start = (uint64_t{sector} + 1) * sectorSize;
  if (start >= fileSize_) return nullptr;
  CachedSectorSlot& slot = sectorCache_[nextCacheSlot_];
  nextCacheSlot_ = (nextCacheSlot_ + 1) % kCachedSectors;
  slot.sector = 0xFFFFFFFFu;
  // The file's last sector may be cut short.
  slot.bytes.resize(static_cast<size_t>(std::min<uint64_t>(sectorSize, fileSize_ - start)));
  if (!ReadAt(start, slot.bytes.data(), slot.bytes.size())) return nullptr;
  slot.sector = sector;
  size = slot.bytes.size();
  return slot.bytes.data();
}

bool CfbReader::Open(const std::string& path, std::string& error) {
  file.reset(OpenFile(path, "rb"));
  sectorSize = 512;
  miniCutoff = 4096;
  fat.clear();
  miniFat.clear();
  miniStreamSectors.clear();
  directorySectors_.clear();
  types_.clear();
  nameHashes_.clear();
  childStart_.clear();
  children_.clear();
  childIndex_.clear();
  indexedPairs_ = 0;
  lastRead_ = ReadPosition();
  for (CachedSectorSlot& slot : sectorCache_) slot = CachedSectorSlot();
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  fileSize_ = SizeOfOpenFile(file.get());

  uint8_t header[512];
  if (!ReadAt(0, header, sizeof header) || std::memcmp(header, kSignature, 8) != 0) {
    error = kNotCompound;
    return false;
  }
  uint16_t shift = GetU16(header + 0x1E);
  if (shift != 9 && shift != 12) {
    error = "unsupported sector size";
    return false;
  }
  sectorSize = 1u << shift;
  uint32_t fatSectorCount = GetU32(header + 0x2C);
  uint32_t firstDirSector = GetU32(header + 0x30);
  miniCutoff = GetU32(header + 0x38);
  uint32_t firstMiniFatSector = GetU32(header + 0x3C);
  uint32_t firstDifatSector = GetU32(header + 0x44);
  uint32_t difatSectorCount = GetU32(header + 0x48);
  const uint64_t fileSectors = fileSize_ > sectorSize ? (fileSize_ - 1) / sectorSize : 0;
  auto readSector = [this](uint32_t sector, uint8_t* dest) {
    return ReadAt((uint64_t{sector} + 1) * sectorSize, dest, sectorSize);
  };
  std::vector<uint8_t> sector(sectorSize);
  // Reads the sectors in order, runs of consecutive ones with one read each
  // (tables and directory are mostly contiguous; a read per sector showed
  // when opening files with many objects), and hands each sector to use.
  std::vector<uint8_t> run;
  auto forEachSector = [this, &run](const std::vector<uint32_t>& sectors, auto&& use) {
    constexpr size_t kMaxRun = 64;
    for (size_t i = 0; i < sectors.size();) {
      size_t n = 1;
      while (i + n < sectors.size() && n < kMaxRun && uint64_t{sectors[i]} + n == sectors[i + n]) ++n;
      run.resize(n * sectorSize);
      if (!ReadAt((uint64_t{sectors[i]} + 1) * sectorSize, run.data(), run.size())) return false;
      for (size_t k = 0; k < n; ++k) use(&run[k * sectorSize]);
      i += n;
    }
    return true;
  };

  // FAT sectors: the header's DIFAT, then the DIFAT chain. The chain is not
  // followed further than the file has sectors, so a looping chain cannot
  // make the list grow without bound.
  std::vector<uint32_t> fatSectors;
  for (uint32_t k = 0; k < kHeaderDifatEntries && fatSectors.size() < fatSectorCount; ++k)
    fatSectors.push_back(GetU32(header + 0x4C + 4 * k));
  if (difatSectorCount != 0 && firstDifatSector < kEndOfChain) {
    uint32_t next = firstDifatSector;
    uint32_t read = 0;
    const uint32_t perSector = sectorSize / 4 - 1;
    while (read < difatSectorCount && next < kEndOfChain && fatSectors.size() < fatSectorCount &&
           fatSectors.size() <= fileSectors) {
      if (!readSector(next, sector.data())) break;
      ++read;
      for (uint32_t i = 0; i < perSector && fatSectors.size() < fatSectorCount; ++i)
        fatSectors.push_back(GetU32(&sector[4 * i]));
      next = GetU32(&sector[sectorSize - 4]);
    }
  }

  auto appendTo = [this](std::vector<uint32_t>& table) {
    return [this, &table](const uint8_t* data) {
      for (uint32_t i = 0; i < sectorSize / 4; ++i) table.push_back(GetU32(data + 4 * i));
    };
  };
  if (!forEachSector(fatSectors, appendTo(fat))) {
    error = "truncated file (FAT)";
    return false;
  }

  std::vector<uint32_t> chain;
  if (!Chain(firstMiniFatSector, chain, fat)) {
    error = "corrupt mini FAT";
    return false;
  }
  if (!forEachSector(chain, appendTo(miniFat))) {
    error = "truncated file (mini FAT)";
    return false;
  }

  if (!Chain(firstDirSector, chain, fat)) {
    error = "corrupt directory";
    return false;
  }
  // One pass over the directory keeps what lookups need; the sibling links
  // live only until the trees are walked.
  const size_t entryCount = chain.size() * (sectorSize / kDirEntrySize);
  types_.reserve(entryCount);
  nameHashes_.reserve(entryCount);
  std::vector<Links> links;
  links.reserve(entryCount);
  uint32_t rootStart = 0;
  const bool directoryRead = forEachSector(chain, [&](const uint8_t* data) {
    for (uint32_t off = 0; off + kDirEntrySize <= sectorSize; off += kDirEntrySize) {
      const uint8_t* slot = data + off;
      if (types_.empty()) rootStart = GetU32(slot + 0x74);
      types_.push_back(slot[0x42]);
      nameHashes_.push_back(HashOfSlotName(slot));
      links.push_back(Links{GetU32(slot + 0x44), GetU32(slot + 0x48), GetU32(slot + 0x4C)});
    }
  });
  if (!directoryRead) {
    error = "truncated file (directory)";
    return false;
  }
  directorySectors_ = chain;
  directoryCache_.assign(kDirectoryCacheSlots * sectorSize, 0);
  directoryCacheTags_.assign(kDirectoryCacheSlots, 0xFFFFFFFFu);
  if (types_.empty() || types_[0] != 5) {
    error = "missing root entry";
    return false;
  }
  if (!Chain(rootStart, miniStreamSectors, fat)) {
    error = "corrupt mini stream";
    return false;
  }

  // An entry joins at most one sibling tree, and never the root, so the
  // storages seen from the root always form a finite tree.
  std::vector<bool> taken(types_.size(), false);
  taken[0] = true;
  childStart_.reserve(types_.size() + 1);
  children_.reserve(types_.size());
  for (size_t i = 0; i < types_.size(); ++i) {
    childStart_.push_back(static_cast<uint32_t>(children_.size()));
    if (types_[i] == 1 || types_[i] == 5) CollectChildren(links[i].child, 0, links, taken);
  }
  childStart_.push_back(static_cast<uint32_t>(children_.size()));
  return true;
}

bool CfbReader::Chain(uint32_t start, std::vector<uint32_t>& out,
                      const std::vector<uint32_t>& table) const {
  out.clear();
  if (IsChainEnd(start)) return true;
  uint32_t cur = start;
  for (;;) {
    if (cur >= table.size()) return false;
    if (out.size() > table.size()) return false;  // the chain loops
    out.push_back(cur);
    cur = table[cur];
    if (IsChainEnd(cur)) return true;
  }
}

void CfbReader::CollectChildren(uint32_t node, int depth, const std::vector<Links>& links,
                                std::vector<bool>& taken) {
  while (node != kNoStream && depth <= kMaxSiblingDepth) {
    if (node >= links.size() || taken[node]) return;
    taken[node] = true;
    ++depth;
    CollectChildren(links[node].left, depth, links, taken);
    children_.push_back(node);
    node = links[node].right;
  }
}

bool CfbReader::NameMatches(uint32_t entry, const std::u16string& folded) const {
  const uint8_t* slot = Slot(entry);
  if (!slot || NameUnits(slot) != folded.size()) return false;
  for (size_t i = 0; i < folded.size(); ++i)
    if (FoldCase(static_cast<char16_t>(GetU16(slot + 2 * i))) != folded[i]) return false;
  return true;
}

int CfbReader::Child(int parent, const std::u16string& name) const {
  if (parent < 0 || static_cast<size_t>(parent) + 1 >= childStart_.size()) return -1;
  // Names are at most 31 units; a hash narrows the candidates, the name read
  // back from the file decides.
  if (name.size() > 31) return -1;
  std::u16string folded = name;
  for (char16_t& u : folded) u = FoldCase(u);
  const uint32_t hash = HashFolded(folded.data(), folded.size());
  const uint32_t begin = childStart_[static_cast<size_t>(parent)];
  const uint32_t end = childStart_[static_cast<size_t>(parent) + 1];
  if (end - begin <= kIndexedChildren) {
    for (uint32_t at = begin; at < end; ++at) {
      const uint32_t c = children_[at];
      if (nameHashes_[c] == hash && NameMatches(c, folded)) return static_cast<int>(c);
    }
    return -1;
  }
  auto index = childIndex_.find(parent);
  if (index == childIndex_.end()) {
    if (indexedPairs_ + (end - begin) > kMaxIndexedPairs) {
      childIndex_.clear();
      indexedPairs_ = 0;
    }
    std::vector<uint64_t> pairs;
    pairs.reserve(end - begin);
    for (uint32_t at = begin; at < end; ++at)
      pairs.push_back(uint64_t{nameHashes_[children_[at]]} << 32 | (at - begin));
    std::sort(pairs.begin(), pairs.end());
    indexedPairs_ += pairs.size();
    index = childIndex_.emplace(parent, std::move(pairs)).first;
  }
  // Pairs of one hash are in child order, so the first match is the first child.
  const std::vector<uint64_t>& pairs = index->second;
  for (auto it = std::lower_bound(pairs.begin(), pairs.end(), uint64_t{hash} << 32);
       it != pairs.end() && (*it >> 32) == hash; ++it) {
    const uint32_t c = children_[begin + static_cast<uint32_t>(*it & 0xFFFFFFFFu)];
    if (NameMatches(c, folded)) return static_cast<int>(c);
  }
  return -1;
}

int CfbReader::Child(int parent, const std::string& name) const {
  std::u16string units;
  for (char ch : name) units.push_back(static_cast<char16_t>(static_cast<unsigned char>(ch)));
  return Child(parent, units);
}

// Whether the stream's chain and the file can hold its declared size; checked
// before allocating, so that a damaged size field cannot ask for terabytes.
bool CfbReader::CanHold(const StreamPlace& e) {
  if (e.size == 0) return true;
  if (e.size > fileSize_) return false;
  if (e.size < miniCutoff) {
    std::vector<uint32_t> chain;
    return Chain(e.start, chain, miniFat) && e.size <= chain.size() * uint64_t{kMiniSectorSize};
  }
  uint64_t needed = (e.size + sectorSize - 1) / sectorSize;
  uint32_t cur = e.start;
  for (uint64_t i = 0; i < needed; ++i) {
    if (cur >= fat.size()) return false;
    cur = fat[cur];
  }
  return true;
}

bool CfbReader::ReadStream(int entry, std::vector<uint8_t>& out) {
  StreamPlace e;
  if (!Place(entry, e) || !CanHold(e)) return false;
  out.assign(static_cast<size_t>(e.size), 0);
  return ReadStreamRange(entry, 0, out.size(), out.data());
}

bool CfbReader::ReadStreamRange(int entry, uint64_t offset, size_t length, uint8_t* dest) {
  StreamPlace e;
  if (!Place(entry, e)) return false;
  if (offset > e.size || length > e.size - offset) return false;
  if (length == 0) return true;

  if (e.size < miniCutoff) {
    std::vector<uint32_t> chain;
    if (!Chain(e.start, chain, miniFat)) return false;
    size_t done = 0;
    while (done < length) {
      uint64_t p = offset + done;
      uint64_t mini = p / kMiniSectorSize;
      if (mini >= chain.size()) return false;
      uint64_t pos = uint64_t{chain[mini]} * kMiniSectorSize + p % kMiniSectorSize;
      uint64_t regular = pos / sectorSize;
      if (regular >= miniStreamSectors.size()) return false;
      uint64_t n = std::min<uint64_t>(
          {kMiniSectorSize - p % kMiniSectorSize, sectorSize - pos % sectorSize, length - done});
      const uint64_t inSector = pos % sectorSize;
      size_t cachedBytes = 0;
      const uint8_t* cached = CachedSector(miniStreamSectors[regular], cachedBytes);
      if (!cached || inSector + n > cachedBytes) return false;
      std::memcpy(dest + done, cached + inSector, static_cast<size_t>(n));
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Regular stream.
  return ForEachRun(entry, e.start, offset, length, [&](uint64_t fileOffset, uint64_t done, uint64_t n) {
    return ReadAt(fileOffset, dest + done, static_cast<size_t>(n));
  });
}

bool CfbReader::ForEachRun(int entry, uint32_t start, uint64_t offset, uint64_t length,
                           const std::function<bool(uint64_t, uint64_t, uint64_t)>& visit) {
  // Skip to the sector holding offset, resuming from where the previous read
  // of this stream ended when that is not past it.
  uint64_t target = offset / sectorSize;
  uint64_t inSector = offset % sectorSize;
  // No stream has more sectors than the table has entries; a declared size
  // beyond that (a damaged entry over a looping chain) would walk for ever.
  if (target >= fat.size()) return false;
  uint64_t index = 0;
  uint32_t cur = start;
  if (lastRead_.entry == entry && lastRead_.sectorIndex <= target) {
    index = lastRead_.sectorIndex;
    cur = lastRead_.sector;
  }
  for (; index < target; ++index) {
    if (cur >= fat.size()) return false;
    cur = fat[cur];
  }
  // Runs of consecutive sectors are visited whole.
  uint64_t done = 0;
  for (;;) {
    if (cur >= fat.size()) return false;
    uint64_t need = length - done;
    uint32_t last = cur;
    uint64_t runBytes = sectorSize - inSector;
    while (runBytes < need) {
      uint32_t next = fat[last];
      if (next != last + 1 || next >= fat.size()) break;
      last = next;
      runBytes += sectorSize;
    }
    uint64_t n = std::min(runBytes, need);
    if (!visit((uint64_t{cur} + 1) * sectorSize + inSector, done, n)) return false;
    done += n;
    index += last - cur;
    lastRead_ = ReadPosition{entry, index, last};
    if (done == length) return true;
    cur = fat[last];
    ++index;
    inSector = 0;
  }
}

bool CfbReader::CopyStreamRange(int entry, uint64_t offset, uint64_t length, std::FILE* out,
                                std::vector<uint8_t>& buffer) {
  StreamPlace e;
  if (!file || !out || !Place(entry, e)) return false;
  if (offset > e.size || length > e.size - offset) return false;
  if (length == 0) return true;
  if (!CanHold(e)) return false;  // a looping chain must not copy beyond the file's size
  auto copyThroughBuffer = [&](uint64_t from, uint64_t count) {
    if (buffer.empty()) buffer.resize(1 << 20);
    while (count > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
      if (!ReadStreamRange(entry, from, n, buffer.data()) ||
          std::fwrite(buffer.data(), 1, n, out) != n)
        return false;
      from += n;
      count -= n;
    }
    return true;
  };
  if (!platform::HasKernelCopy() || e.size < miniCutoff || std::fflush(out) != 0)
    return copyThroughBuffer(offset, length);

  // Runs of consecutive sectors go from file to file, inside the kernel where
  // the offsets line up.
  const int in = platform::StreamDescriptor(file.get()), to = platform::StreamDescriptor(out);
  FileCopier copier;
  return ForEachRun(entry, e.start, offset, length, [&](uint64_t fileOffset, uint64_t, uint64_t n) {
    return copier.Append(in, fileOffset, n, to) == n;
  });
}

}  // namespace velm
