#if defined(_WIN32)

#include "support/file_access.h"

#include <windows.h>

#include "support/wide_text.h"

namespace testsupport {

HeldOpen::HeldOpen(const std::string& path) {
  const HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) handle_ = h;
  held_ = handle_ != nullptr;
}

HeldOpen::~HeldOpen() {
  if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD changed = readOnly ? attributes | FILE_ATTRIBUTE_READONLY
                                 : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  return ::SetFileAttributesW(wide.c_str(), changed) != 0;
}

bool SetFolderWritable(const std::string&, bool) { return false; }

std::string KindOf(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "missing";
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "link";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "folder";
  if (attributes & FILE_ATTRIBUTE_DEVICE) return "other";
  return "regular";
}

int PermissionBits(const std::string&) { return -1; }

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  const std::wstring name = Wide(link);
  // Some implementations (wine) report success and make nothing.
  return ::CreateSymbolicLinkW(name.c_str(), Wide(target).c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
         ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace testsupport

#endif
