#include "archive/zip_writer.h"

#include <zip.h>

#include <deque>

#include "archive/zip_files.h"
#include "util/files.h"

namespace velm {

namespace {

struct ArchiveDiscarder {
  void operator()(zip_t* z) const noexcept {
    if (z) zip_discard(z);
  }
};

}  // namespace

struct ZipWriter::Impl {
  std::string target;
  std::string temp;
  std::unique_ptr<zip_t, ArchiveDiscarder> archive;
  std::deque<std::string> buffers;  // held until the archive is written
};

ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter() {
  if (impl_ && impl_->archive) {
    impl_->archive.reset();
    RemoveFile(impl_->temp);
  }
}

bool ZipWriter::Create(const std::string& path, std::string& error) {
  impl_ = std::make_unique<Impl>();
  impl_->target = path;
  impl_->temp = path + ".tmp";
  RemoveFile(impl_->temp);
  int code = 0;
  impl_->archive.reset(OpenZipFile(impl_->temp, ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!impl_->archive) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    error = std::string("cannot create ") + path + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  return true;
}

bool ZipWriter::AddBytes(const std::string& name, const std::string& bytes, std::string& error) {
  zip_t* z = impl_ ? impl_->archive.get() : nullptr;
  if (!z) return false;
  impl_->buffers.push_back(bytes);
  const std::string& kept = impl_->buffers.back();
  zip_source_t* src = zip_source_buffer(z, kept.data(), kept.size(), 0);
  const zip_int64_t index = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
  if (index < 0) {
    if (src) zip_source_free(src);
    error = "cannot add " + name + " to the archive: " + zip_strerror(z);
    return false;
  }
  zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
  return true;
}

bool ZipWriter::AddFile(const std::string& name, const std::string& sourcePath,
                        std::string& error) {
  zip_t* z = impl_ ? impl_->archive.get() : nullptr;
  if (!z) return false;
  zip_source_t* src = ZipFileSource(z, sourcePath);
  const zip_int64_t index = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
  if (index < 0) {
    if (src) zip_source_free(src);
    error = "cannot add " + sourcePath + " to the archive: " + zip_strerror(z);
    return false;
  }
  zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  return true;
}

bool ZipWriter::Commit(std::string& error) {
  zip_t* z = impl_ ? impl_->archive.get() : nullptr;
  if (!z) {
    error = "no archive is open";
    return false;
  }
  if (zip_close(z) != 0) {
    error = "cannot write " + impl_->target + ": " + zip_strerror(z);
    return false;  // the destructor discards it and removes the temporary file
  }
  impl_->archive.release();  // zip_close freed it
  impl_->buffers.clear();
  if (!RenameFile(impl_->temp, impl_->target)) {
    RemoveFile(impl_->temp);
    error = "cannot move the archive into place: " + impl_->target;
    return false;
  }
  return true;
}

}  // namespace velm
