#include "archive/zip_files.h"

#include "util/platform.h"

namespace velm {

#if defined(_WIN32)

zip_t* OpenZipFile(const std::string& path, int flags, int* code) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_win32w_create(platform::WidePath(path).c_str(), 0, -1, &error);
  zip_t* archive = source ? zip_open_from_source(source, flags, &error) : nullptr;
  if (!archive) {
    if (source) zip_source_free(source);
    *code = zip_error_code_zip(&error);
  }
  zip_error_fini(&error);
  return archive;
}

zip_source_t* ZipFileSource(zip_t* archive, const std::string& path) {
  return zip_source_win32w(archive, platform::WidePath(path).c_str(), 0, -1);
}

#else

zip_t* OpenZipFile(const std::string& path, int flags, int* code) {
  return zip_open(path.c_str(), flags, code);
}

zip_source_t* ZipFileSource(zip_t* archive, const std::string& path) {
  return zip_source_file(archive, path.c_str(), 0, -1);
}

#endif

}  // namespace velm
