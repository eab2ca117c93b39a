// Archives and archive sources opened by UTF-8 path, through the wide
// character calls of libzip on Windows.
#pragma once

#include <zip.h>

#include <string>

namespace velm {

// zip_open: null with *code set (a ZIP_ER_ value) when it cannot be opened.
zip_t* OpenZipFile(const std::string& path, int flags, int* code);
// zip_source_file for the whole file; null when it cannot be made.
zip_source_t* ZipFileSource(zip_t* archive, const std::string& path);

}  // namespace velm
