#include "cfb/cfb_stream_writer.h"

#include <algorithm>
#include <cstring>

#include "cfb/cfb_format.h"
#include "cfb/cfb_tables.h"
#include "util/file_copy.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/platform.h"

namespace velm {

namespace {

using namespace cfb;

constexpr uint32_t kSectorSize = kWriterSectorSize;
constexpr uint32_t kEntriesPerSector = kSectorSize / 4;
constexpr uint32_t kEntriesPerDirSector = kSectorSize / kDirEntrySize;
constexpr uint32_t kMiniCutoff = kMiniStreamCutoff;
// Writes go out in pieces of this size (the spill files' and the
// directory's read-back pieces too): a quarter of a MiB each keeps the fixed
// memory of an export small at no cost in speed.
constexpr size_t kBufferSize = 262144;

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
uint64_t SectorOffset(uint64_t sector) { return (sector + 1) * kSectorSize; }

// Appends a chain of count entries to table; returns its first index, or
// ENDOFCHAIN for an empty chain.
template <typename Table>
uint32_t AllocateChain(Table& table, uint64_t count) {
  if (count == 0) return kEndOfChain;
  const uint32_t first = static_cast<uint32_t>(table.size());
  for (uint64_t i = 1; i < count; ++i) table.push_back(static_cast<uint32_t>(table.size() + 1));
  table.push_back(kEndOfChain);
  return first;
}

// A file descriptor closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool Reset() {
    const int fd = fd_;
    fd_ = -1;
    return platform::Close(fd);
  }

 private:
  int fd_;
};

// An unlinked file in folder (or, failing that, in the temporary folder):
// nothing is left behind whatever happens to the process.
int OpenSpill(const std::string& folder) { return platform::OpenAnonymousTemporary(folder); }

bool PreadAll(int fd, uint8_t* data, size_t n, uint64_t offset) {
  while (n > 0) {
    const int64_t got = platform::ReadAt(fd, data, n, offset);
    if (got <= 0) return false;
    data += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

// A file written at chosen offsets through one buffer; remembers the first
// failed write and writes nothing after it.
class CfbStreamWriter::Output {
 public:
  explicit Output(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }

  int fd() const { return fd_.get(); }
  bool Failed() const { return failed_; }
  uint64_t Position() const { return at_ + buffer_.size(); }

  void Seek(uint64_t offset) {
    if (offset == Position()) return;
    Flush();
    at_ = offset;
  }

  void Write(const void* data, size_t n) {
    if (failed_ || n == 0) return;
    if (buffer_.size() + n > kBufferSize) Flush();
    if (n >= kBufferSize) {
      WriteAt(static_cast<const uint8_t*>(data), n, at_);
      at_ += n;
      return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + n);
  }

  void Fill(uint8_t byte, uint64_t n) {
    uint8_t block[4096];
    std::memset(block, byte, sizeof block);
    while (n > 0 && !failed_) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(n, sizeof block));
      Write(block, k);
      n -= k;
    }
  }

  // Zeros after written bytes up to the next multiple.
  void Pad(uint64_t written, uint64_t multiple) {
    const uint64_t rest = written % multiple;
    if (rest) Fill(0, multiple - rest);
  }

  // Appends length bytes of in from offset through copier (in the kernel
  // where it can). False when in ends early; a failed write marks the output.
  bool Append(FileCopier& copier, int in, uint64_t offset, uint64_t length) {
    if (!Flush()) return true;  // the failed write is reported by the caller
    if (!platform::SetPosition(fd_.get(), at_)) {
      failed_ = true;
      return true;
    }
    const uint64_t copied = copier.Append(in, offset, length, fd_.get());
    at_ += copied;
    if (copied == length) return true;
    if (!copier.writeFailed()) return false;  // the source ended early
    failed_ = true;
    return true;
  }

  bool Flush() {
    if (!buffer_.empty()) WriteAt(buffer_.data(), buffer_.size(), at_);
    at_ += buffer_.size();
    buffer_.clear();
    return !failed_;
  }

  bool Close() {
    Flush();
    if (!fd_.Reset()) failed_ = true;
    return !failed_;
  }

 private:
  void WriteAt(const uint8_t* data, size_t n, uint64_t offset) {
    while (n > 0 && !failed_) {
      const int64_t put = platform::WriteAt(fd_.get(), data, n, offset);
      if (put <= 0) {
        failed_ = true;
        return;
      }
      data += put;
      n -= static_cast<size_t>(put);
      offset += static_cast<uint64_t>(put);
    }
  }

  Fd fd_;
  std::vector<uint8_t> buffer_;
  uint64_t at_ = 0;  // file offset of buffer_[0]
  bool failed_ = false;
};

CfbStreamWriter::CfbStreamWriter() = default;

CfbStreamWriter::~CfbStreamWriter() {
  if (!finished_) Abandon();
}

void CfbStreamWriter::Fail(const std::string& message) {
  if (error_.empty()) error_ = message;
}

bool CfbStreamWriter::Open(const std::string& path, std::string& error) {
  path_ = path;
  const int fd = platform::Open(path, platform::OpenFor::kCreateOrTruncate);
  if (fd < 0) {
    error = "cannot write " + path;
    return false;
  }
  out_ = std::make_unique<Output>(fd);
  removable_ = platform::StatusOf(fd).isRegular;
  std::string folder = DirName(path);
  if (folder.empty()) folder = ".";
  const int miniFd = OpenSpill(folder);
  mini_ = std::make_unique<Output>(miniFd);
  const int dirFd = OpenSpill(folder);
  dir_ = std::make_unique<Output>(dirFd);
  if (miniFd < 0 || dirFd < 0) {
    Abandon();
    error = "cannot write " + path;
    return false;
  }
  out_->Seek(kSectorSize);  // the header goes in last
  // The root's entry is made by Finish; its place is kept.
  const uint8_t placeholder[kDirEntrySize] = {};
  dir_->Write(placeholder, sizeof placeholder);
  links_.push_back({kNoStream, kNoStream, kNoStream});
  red_.push_back(false);
  return true;
}

uint32_t CfbStreamWriter::NewEntry(int parent, const std::u16string& name, uint32_t type,
                                   const Clsid& clsid, uint32_t startSector, uint64_t size) {
  const std::u16string cut = name.substr(0, 31);
  uint8_t e[kDirEntrySize] = {};
  for (size_t i = 0; i < cut.size(); ++i) PutU16(e + 2 * i, static_cast<uint16_t>(cut[i]));
  PutU16(e + 0x40, static_cast<uint16_t>((cut.size() + 1) * 2));
  e[0x42] = static_cast<uint8_t>(type);
  std::memcpy(e + 0x50, clsid.data(), 16);
  if (type == 2) {
    PutU32(e + 0x74, startSector);
    PutU64(e + 0x78, size);
  }
  dir_->Write(e, sizeof e);  // colour and links are put in by Finish
  const uint32_t index = static_cast<uint32_t>(links_.size());
  links_.push_back({kNoStream, kNoStream, kNoStream});
  red_.push_back(false);
  open_[static_cast<uint32_t>(parent)].push_back({cut, index});
  return index;
}

int CfbStreamWriter::AddStorage(int parent, const std::u16string& name, const Clsid& clsid) {
  return static_cast<int>(NewEntry(parent, name, 1, clsid, 0, 0));
}

void CfbStreamWriter::WriteMini(const uint8_t* data, size_t size) {
  mini_->Write(data, size);
  mini_->Pad(size, kMiniSectorSize);
  miniSize_ += CeilDiv(size, kMiniSectorSize) * kMiniSectorSize;
}

int CfbStreamWriter::AddStream(int parent, const std::u16string& name,
                               std::vector<uint8_t> content) {
  const uint64_t size = content.size();
  uint32_t start = kEndOfChain;
  if (size > 0 && size < kMiniCutoff) {
    start = AllocateChain(miniFat_, CeilDiv(size, kMiniSectorSize));
    WriteMini(content.data(), content.size());
  } else if (size > 0) {
    start = AllocateChain(fat_, CeilDiv(size, kSectorSize));
    out_->Seek(SectorOffset(start));
    out_->Write(content.data(), content.size());
    out_->Pad(size, kSectorSize);
  }
  return static_cast<int>(NewEntry(parent, name, 2, Clsid{}, start, size));
}

int CfbStreamWriter::AddFileStream(int parent, const std::u16string& name,
                                   const std::string& sourcePath, uint64_t offset,
                                   uint64_t length, std::vector<uint8_t> prefix) {
  const uint64_t size = prefix.size() + length;
  uint32_t start = kEndOfChain;
  if (size > 0 && size < kMiniCutoff) {
    // Small: read now into the mini stream.
    start = AllocateChain(miniFat_, CeilDiv(size, kMiniSectorSize));
    const size_t have = prefix.size();
    prefix.resize(static_cast<size_t>(size), 0);
    Fd src(platform::Open(sourcePath, platform::OpenFor::kRead));
    if (src.get() < 0 || !PreadAll(src.get(), prefix.data() + have, prefix.size() - have, offset))
      Fail("cannot read " + sourcePath);
    WriteMini(prefix.data(), prefix.size());
  } else if (size > 0) {
    // Large: its sectors are kept; Finish copies it once the file's size is known.
    start = AllocateChain(fat_, CeilDiv(size, kSectorSize));
    deferred_.push_back({sourcePath, offset, length, std::move(prefix), start});
  }
  return static_cast<int>(NewEntry(parent, name, 2, Clsid{}, start, size));
}

uint32_t CfbStreamWriter::BuildTree(const std::vector<uint32_t>& sorted, int lo, int hi, int depth,
                                    int redDepth) {
  if (hi < lo) return kNoStream;
  const int mid = (lo + hi + 1) / 2;
  const uint32_t node = sorted[static_cast<size_t>(mid)];
  red_[node] = (depth == redDepth);
  const uint32_t left = BuildTree(sorted, lo, mid - 1, depth + 1, redDepth);
  const uint32_t right = BuildTree(sorted, mid + 1, hi, depth + 1, redDepth);
  links_[node].left = left;
  links_[node].right = right;
  return node;
}

// Balanced red-black sibling tree in name order: the levels above the
// deepest are full and black, the deepest (when not full) red.
void CfbStreamWriter::EndStorage(int storage) {
  auto it = open_.find(static_cast<uint32_t>(storage));
  if (it == open_.end()) return;
  std::vector<Child>& children = it->second;
  std::stable_sort(children.begin(), children.end(),
                   [](const Child& a, const Child& b) { return NameLess(a.name, b.name); });
  std::vector<uint32_t> sorted;
  sorted.reserve(children.size());
  for (const Child& c : children) sorted.push_back(c.index);
  const uint64_t count = sorted.size();
  int c = 0;
  while (((uint64_t{1} << (c + 1)) - 1) <= count) ++c;
  const int redDepth = (count == (uint64_t{1} << c) - 1) ? -1 : c;
  links_[static_cast<size_t>(storage)].child =
      BuildTree(sorted, 0, static_cast<int>(count) - 1, 0, redDepth);
  open_.erase(it);
}

// A source that became shorter than announced (a media file truncated while
// the export ran) fails: padding it with zeros would write silence in place
// of the audio and call it success.
bool CfbStreamWriter::CopyDeferred(std::string& error) {
  uint64_t total = 0;
  for (const Deferred& d : deferred_) total += d.length;
  FileCopier copier;
  if (progress) copier.progress = [this, total](uint64_t done) { progress(done, total); };
  for (const Deferred& d : deferred_) {
    if (out_->Failed()) break;
    out_->Seek(SectorOffset(d.startSector));
    out_->Write(d.prefix.data(), d.prefix.size());
    Fd src(platform::Open(d.path, platform::OpenFor::kRead));
    if (src.get() < 0 || !out_->Append(copier, src.get(), d.offset, d.length)) {
      error = "cannot read " + d.path;
      return false;
    }
    out_->Pad(d.prefix.size() + d.length, kSectorSize);
  }
  return true;
}

bool CfbStreamWriter::CopyDirectory(uint32_t rootStart) {
  if (!dir_->Flush()) return false;
  const uint64_t entries = links_.size();
  uint8_t root[kDirEntrySize] = {};
  const std::u16string rootName = u"Root Entry";
  for (size_t i = 0; i < rootName.size(); ++i) PutU16(root + 2 * i, rootName[i]);
  PutU16(root + 0x40, static_cast<uint16_t>((rootName.size() + 1) * 2));
  root[0x42] = 5;
  root[0x43] = 1;
  PutU32(root + 0x44, kNoStream);
  PutU32(root + 0x48, kNoStream);
  PutU32(root + 0x4C, links_[0].child);
  std::memcpy(root + 0x50, rootClsid_.data(), 16);
  PutU32(root + 0x74, miniSize_ == 0 ? kEndOfChain : rootStart);
  PutU64(root + 0x78, miniSize_);
  out_->Write(root, sizeof root);

  std::vector<uint8_t> chunk(kBufferSize);
  const uint64_t perChunk = kBufferSize / kDirEntrySize;
  for (uint64_t first = 1; first < entries; first += perChunk) {
    const uint64_t n = std::min<uint64_t>(perChunk, entries - first);
    if (!PreadAll(dir_->fd(), chunk.data(), n * kDirEntrySize, first * kDirEntrySize)) return false;
    for (uint64_t k = 0; k < n; ++k) {
      uint8_t* e = &chunk[k * kDirEntrySize];
      const Links& l = links_[first + k];
      e[0x43] = red_[first + k] ? 0 : 1;
      PutU32(e + 0x44, l.left);
      PutU32(e + 0x48, l.right);
      PutU32(e + 0x4C, l.child);
    }
    out_->Write(chunk.data(), n * kDirEntrySize);
  }
  // Unused entries to the end of the last sector.
  uint8_t empty[kDirEntrySize] = {};
  PutU32(empty + 0x44, kNoStream);
  PutU32(empty + 0x48, kNoStream);
  PutU32(empty + 0x4C, kNoStream);
  for (uint64_t i = entries; i % kEntriesPerDirSector; ++i) out_->Write(empty, sizeof empty);
  return true;
}

namespace {

// Writes a table of sector numbers a sector at a time.
template <typename Table, typename OutputT>
void WriteTable(const Table& table, OutputT& out) {
  uint8_t bytes[kSectorSize];
  size_t count = 0;
  for (uint32_t entry : table) {
    PutU32(bytes + 4 * count, entry);
    if (++count == kEntriesPerSector) {
      out.Write(bytes, sizeof bytes);
      count = 0;
    }
  }
  out.Write(bytes, 4 * count);
}

}  // namespace

bool CfbStreamWriter::Finish(std::string& error) {
  if (!out_) {
    error = "cannot write " + path_;
    return false;
  }
  std::vector<uint32_t> stillOpen;
  for (const auto& entry : open_) stillOpen.push_back(entry.first);
  for (uint32_t storage : stillOpen) EndStorage(static_cast<int>(storage));
  if (!error_.empty()) {
    error = error_;
    Abandon();
    return false;
  }

  // Sectors after the regular streams: mini stream, mini FAT, directory,
  // then the FAT and DIFAT, which describe themselves too (a fixed point).
  const uint64_t tail = SectorOffset(fat_.size());
  const uint32_t rootStart = AllocateChain(fat_, CeilDiv(miniSize_, kSectorSize));
  const uint64_t miniFatSectors = CeilDiv(4 * miniFat_.size(), kSectorSize);
  const uint32_t firstMiniFatSector = AllocateChain(fat_, miniFatSectors);
  const uint64_t dirSectors = CeilDiv(links_.size(), kEntriesPerDirSector);
  const uint32_t firstDirSector = AllocateChain(fat_, dirSectors);
  const AllocationTables tables = AppendAllocationTables(fat_);

  // Reserving the whole file at once gives the file system one allocation
  // for the media copied next: about 7 % faster for embedded media on ext4.
  const uint64_t fileSize = SectorOffset(uint64_t{tables.firstDifatSector} + tables.difatSectors);
  out_->Flush();
  platform::Preallocate(out_->fd(), fileSize);
  if (!CopyDeferred(error)) {
    Abandon();
    return false;
  }

  out_->Seek(tail);
  FileCopier spillCopier;
  bool spillsRead = mini_->Flush() && out_->Append(spillCopier, mini_->fd(), 0, miniSize_);
  out_->Pad(miniSize_, kSectorSize);
  mini_.reset();

  WriteTable(miniFat_, *out_);
  if (miniFat_.size() % kEntriesPerSector)
    out_->Fill(0xFF, 4 * (kEntriesPerSector - miniFat_.size() % kEntriesPerSector));

  spillsRead = CopyDirectory(rootStart) && spillsRead;
  dir_.reset();
  WriteTable(fat_, *out_);

  uint8_t block[kSectorSize];
  for (uint64_t j = 0; j < tables.difatSectors; ++j) {
    FillDifatSector(block, j, tables);
    out_->Write(block, sizeof block);
  }

  FillFileHeader(block, headerClsid_, tables,
                 {dirSectors, firstDirSector, miniFatSectors, firstMiniFatSector});
  out_->Seek(0);
  out_->Write(block, sizeof block);

  if (!spillsRead || !out_->Close()) {
    error = "write error on " + path_;
    Abandon();
    return false;
  }
  out_.reset();
  finished_ = true;
  return true;
}

void CfbStreamWriter::Abandon() {
  mini_.reset();
  dir_.reset();
  if (out_) {
    out_.reset();
    if (removable_) RemoveFile(path_);
  }
  finished_ = true;
}

}  // namespace velm
