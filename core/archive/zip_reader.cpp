#include "archive/zip_reader.h"

#include <zip.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "archive/entry_names.h"
#include "archive/zip_files.h"
#include "util/files.h"
#include "util/platform.h"

namespace velm {

namespace {

constexpr size_t kBlock = 1 << 20;

struct ArchiveCloser {
  void operator()(zip_t* z) const noexcept {
    if (z) zip_discard(z);  // read-only: nothing to write back
  }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const noexcept {
    if (f) zip_fclose(f);
  }
};

std::string LibzipMessage(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// A name for messages: non-UTF-8 bytes shown as \xNN.
std::string Printable(const std::string& name) {
  if (IsValidUtf8(name)) return name;
  std::string out;
  static const char kHex[] = "0123456789abcdef";
  for (unsigned char c : name) {
    if (c < 0x80 && c >= 0x20) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

struct ZipReader::Handle {
  std::unique_ptr<zip_t, ArchiveCloser> archive;
};

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;

bool ZipReader::Open(const std::string& path, std::string& error) {
  handle_.reset();
  entries_.clear();
  const int64_t fileSize = FileSize(path);
  if (fileSize < 0) {
    error = "cannot read " + path;
    return false;
  }
  archiveSize_ = static_cast<uint64_t>(fileSize);
  int code = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(
      OpenZipFile(path, ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive) {
    switch (code) {
      case ZIP_ER_NOZIP:
        error = "not a ZIP archive (or its end is missing): " + path;
        break;
      case ZIP_ER_INCONS:
        error = "the ZIP archive is damaged or truncated: " + path;
        break;
      case ZIP_ER_EXISTS:
        error = "the ZIP archive names two entries alike: " + path;
        break;
      case ZIP_ER_OPEN:
      case ZIP_ER_READ:
        error = "cannot read " + path;
        break;
      default:
        error = "the ZIP archive cannot be read (" + LibzipMessage(code) + "): " + path;
    }
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || count > kMaxEntries) {
    error = "the ZIP archive holds too many entries: " + path;
    return false;
  }
  std::unordered_set<std::string> names;
  uint64_t compressedTotal = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_COMP_SIZE)) {
      error = "the ZIP archive is damaged (an entry cannot be read): " + path;
      return false;
    }
    ZipEntry e;
    e.index = i;
    e.name = st.name;
    e.size = st.size;
    e.compressedSize = st.comp_size;
    e.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    e.directory = !e.name.empty() && e.name.back() == '/';
    e.utf8Name = IsValidUtf8(e.name);
    if (!names.insert(e.name).second) {
      error = "the ZIP archive holds two entries named " + Printable(e.name) + ": " + path;
      return false;
    }
    compressedTotal += e.compressedSize;
    if (e.compressedSize > archiveSize_ || compressedTotal > archiveSize_) {
      // Entries sharing their data, the make-up of the densest zip bombs.
      error = "the ZIP archive's entries declare more data than it holds: " + path;
      return false;
    }
    entries_.push_back(std::move(e));
  }
  handle_ = std::make_unique<Handle>();
  handle_->archive = std::move(archive);
  return true;
}

const ZipEntry* ZipReader::Find(const std::string& name) const {
  for (const ZipEntry& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

std::string ZipReader::Refusal(const ZipEntry& entry) {
  if (entry.encrypted) return "it is encrypted";
  if (entry.directory) return "it is a folder";
  if (entry.size > 0 && (entry.compressedSize == 0 || entry.size / entry.compressedSize >= kMaxRatio))
    return "its declared compression ratio is above " + std::to_string(kMaxRatio) + ":1";
  return "";
}

bool ZipReader::Blocks(const ZipEntry& entry, void* context,
                       bool (*sink)(void*, const char*, size_t), std::string& error) const {
  const std::string name = Printable(entry.name);
  if (!handle_) {
    error = "no archive is open";
    return false;
  }
  const std::string refusal = Refusal(entry);
  if (!refusal.empty()) {
    error = name + " cannot be read: " + refusal;
    return false;
  }
  std::unique_ptr<zip_file_t, EntryCloser> file(
      zip_fopen_index(handle_->archive.get(), static_cast<zip_uint64_t>(entry.index), 0));
  if (!file) {
    error = name + " cannot be read: " + zip_strerror(handle_->archive.get());
    return false;
  }
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(kBlock, entry.size + 1)));
  uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) {
      error = name + " is damaged: " + zip_file_strerror(file.get());
      return false;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > entry.size) {
      error = name + " holds more data than it declares";
      return false;
    }
    if (!sink(context, buffer.data(), static_cast<size_t>(n))) {
      error = "stopped";
      return false;
    }
  }
  if (total != entry.size) {
    error = name + " is truncated";
    return false;
  }
  return true;
}

bool ZipReader::ReadEntry(const ZipEntry& entry, uint64_t maxBytes, std::string& out,
                          std::string& error) const {
  out.clear();
  if (entry.size > maxBytes) {
    error = Printable(entry.name) + " is too large (" + std::to_string(entry.size) + " bytes)";
    return false;
  }
  out.reserve(static_cast<size_t>(entry.size));
  return VisitEntry(
      entry,
      [&](const char* data, size_t n) {
        out.append(data, n);
        return true;
      },
      error);
}

bool ZipReader::StreamEntry(const ZipEntry& entry, int fd, std::string& error) const {
  int writeError = 0;
  const bool ok = VisitEntry(
      entry,
      [&](const char* data, size_t n) {
        if (WriteAll(fd, data, n)) return true;
        writeError = errno;
        return false;
      },
      error);
  if (writeError != 0)
    error = Printable(entry.name) + " could not be written: " + platform::ErrorText(writeError);
  return ok;
}

}  // namespace velm
