// The platform layer on Windows: the wide-character API throughout, so that
// UTF-8 paths reach the file system intact whatever the code page of the
// process (REAPER's is not UTF-8), paths longer than MAX_PATH work, and files
// open in binary mode with 64-bit offsets. Files are opened by CreateFileW
// with every sharing mode, so that, as on POSIX, a file being read can be
// replaced or removed; descriptors are C runtime descriptors on the handles.
#if defined(_WIN32)

#include "util/platform.h"
#include "util/platform_windows_wide.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cwchar>
#include <memory>

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

namespace velm {
namespace platform {

namespace {

using windows::Narrow;
using windows::NarrowPath;
using windows::Wide;

// Paths this long or longer get the "\\?\" prefix: CreateDirectoryW's limit
// (MAX_PATH less room for an 8.3 name) is the lowest of the calls used here.
constexpr size_t kLongPath = 248;
// One ReadFile or WriteFile moves at most this much (a DWORD count).
constexpr size_t kMaxTransfer = size_t{1} << 30;

// errno for the last Windows error.
void SetErrno() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: errno = ENOENT; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: errno = EBUSY; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: errno = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_DIR_NOT_EMPTY: errno = ENOTEMPTY; break;
    case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME: errno = EINVAL; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
    default: errno = EIO; break;
  }
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

HANDLE CreateWide(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  return ::CreateFileW(WidePath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, flags, nullptr);
}

// A C runtime descriptor owning h; -1 (and h closed) when none can be made.
int Adopt(HANDLE h, int crtFlags) {
  if (h == INVALID_HANDLE_VALUE) {
    SetErrno();
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

FileStatus FromAttributes(DWORD attributes, uint64_t size, bool followLinks) {
  FileStatus s;
  s.exists = true;
  s.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  s.isRegular = !s.isFolder && !(attributes & FILE_ATTRIBUTE_DEVICE) &&
                (followLinks || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT));
  s.size = s.isFolder ? 0 : size;
  return s;
}

// Different names on each call: the time stamp counter and a count.
std::string RandomSuffix(unsigned attempt) {
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  uint64_t x = static_cast<uint64_t>(t.QuadPart) ^ (uint64_t{::GetCurrentProcessId()} << 32) ^
               (uint64_t{attempt} * 0x9E3779B97F4A7C15ull);
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  for (int i = 0; i < 6; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    out.push_back(kChars[x % 36]);
  }
  return out;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

}  // namespace

const char* Implementation() { return "windows"; }

std::wstring WidePath(const std::string& path) {
  std::wstring w = Wide(path);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  if (w.size() < kLongPath || w.compare(0, 4, L"\\\\?\\") == 0) return w;
  // The prefix turns off the normalisation of "." and "..": normalise first.
  const DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(w.c_str(), n, &full[0], nullptr);
  if (got == 0 || got >= n) return w;
  full.resize(got);
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

int Open(const std::string& path, OpenFor how) {
  switch (how) {
    case OpenFor::kRead:
      return Adopt(CreateWide(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL),
                   _O_RDONLY);
    case OpenFor::kReadWrite:
      return Adopt(CreateWide(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL),
                   _O_RDWR);
    case OpenFor::kCreateNew:
    case OpenFor::kCreatePrivate:
      return Adopt(CreateWide(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL), _O_WRONLY);
    case OpenFor::kCreateOrTruncate:
      return Adopt(CreateWide(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL),
                   _O_WRONLY);
  }
  errno = EINVAL;
  return -1;
}

bool Close(int fd) { return fd < 0 || ::_close(fd) == 0; }

int64_t ReadAt(int fd, void* data, size_t n, uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(HandleOf(fd), data, static_cast<DWORD>(std::min(n, kMaxTransfer)), &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    SetErrno();
    return -1;
  }
  return got;
}

int64_t WriteAt(int fd, const void* data, size_t n, uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD put = 0;
  if (!::WriteFile(HandleOf(fd), data, static_cast<DWORD>(std::min(n, kMaxTransfer)), &put, &at)) {
    SetErrno();
    return -1;
  }
  return put;
}

int64_t Write(int fd, const void* data, size_t n) {
  DWORD put = 0;
  if (!::WriteFile(HandleOf(fd), data, static_cast<DWORD>(std::min(n, kMaxTransfer)), &put,
                   nullptr)) {
    SetErrno();
    return -1;
  }
  return put;
}

int64_t Position(int fd) {
  LARGE_INTEGER zero{}, at{};
  if (!::SetFilePointerEx(HandleOf(fd), zero, &at, FILE_CURRENT)) {
    SetErrno();
    return -1;
  }
  return at.QuadPart;
}

bool SetPosition(int fd, uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (::SetFilePointerEx(HandleOf(fd), to, nullptr, FILE_BEGIN)) return true;
  SetErrno();
  return false;
}

bool HasKernelCopy() { return false; }

bool Preallocate(int fd, uint64_t size) {
  FILE_ALLOCATION_INFO info{};
  info.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFileInformationByHandle(HandleOf(fd), FileAllocationInfo, &info, sizeof info) != 0;
}

int64_t CopyInKernel(int, uint64_t*, int, size_t) {
  errno = ENOSYS;
  return -1;
}

void StartWriteBack(int, uint64_t, uint64_t) {}

int OpenAnonymousTemporary(const std::string& folder) {
  for (const std::string& dir : {folder, TemporaryFolder()}) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const HANDLE h = CreateWide(Join(dir, ".velm-spill-" + RandomSuffix(attempt)),
                                  GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
      if (h != INVALID_HANDLE_VALUE) return Adopt(h, _O_RDWR);
      if (::GetLastError() != ERROR_FILE_EXISTS) break;
    }
  }
  SetErrno();
  return -1;
}

int CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string& path) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = Join(folder, prefix + RandomSuffix(attempt));
    const HANDLE h = CreateWide(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (h != INVALID_HANDLE_VALUE) {
      const int fd = Adopt(h, _O_RDWR);
      if (fd >= 0) path = name;
      return fd;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  SetErrno();
  return -1;
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  int fd = -1;
  const char* crtMode = "rb";
  switch (mode[0]) {
    case 'r':
      fd = plus ? Open(path, OpenFor::kReadWrite) : Open(path, OpenFor::kRead);
      crtMode = plus ? "r+b" : "rb";
      break;
    case 'w':
      fd = Adopt(CreateWide(path, GENERIC_WRITE | (plus ? GENERIC_READ : 0), CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL),
                 plus ? _O_RDWR : _O_WRONLY);
      crtMode = plus ? "w+b" : "wb";
      break;
    case 'a':
      fd = Adopt(CreateWide(path, GENERIC_WRITE | (plus ? GENERIC_READ : 0), OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL),
                 (plus ? _O_RDWR : _O_WRONLY) | _O_APPEND);
      crtMode = plus ? "a+b" : "ab";
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  if (fd < 0) return nullptr;
  std::FILE* f = ::_fdopen(fd, crtMode);
  if (!f) ::_close(fd);
  return f;
}

bool SeekStream(std::FILE* f, int64_t offset) {
  return f && ::_fseeki64(f, offset, SEEK_SET) == 0;
}

int StreamDescriptor(std::FILE* f) { return ::_fileno(f); }

bool IsTerminal(std::FILE* f) { return ::_isatty(::_fileno(f)) != 0; }

FileStatus Status(const std::string& path, bool followLinks) {
  const std::wstring w = WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) {
    SetErrno();
    return FileStatus();
  }
  if (followLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A link: what it leads to.
    const HANDLE h = ::CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      SetErrno();
      return FileStatus();
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!ok) return FileStatus();
    return FromAttributes(info.dwFileAttributes,
                          (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, true);
  }
  return FromAttributes(data.dwFileAttributes,
                        (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow, followLinks);
}

FileStatus StatusOf(int fd) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return FileStatus();
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    FileStatus s;
    s.exists = true;
    return s;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    SetErrno();
    return FileStatus();
  }
  return FromAttributes(info.dwFileAttributes,
                        (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, true);
}

bool MakeFolder(const std::string& path) {
  if (::CreateDirectoryW(WidePath(path).c_str(), nullptr)) return true;
  SetErrno();
  return false;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names,
                std::vector<bool>& isFolder) {
  names.clear();
  isFolder.clear();
  WIN32_FIND_DATAW found;
  const HANDLE h = ::FindFirstFileExW(WidePath(Join(folder, "*")).c_str(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    // An empty drive root has no entries at all; anything else is a failure.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    SetErrno();
    return false;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(Narrow(name));
    isFolder.push_back((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return true;
}

bool Remove(const std::string& path) {
  const std::wstring w = WidePath(path);
  const DWORD attributes = ::GetFileAttributesW(w.c_str());
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (folder ? ::RemoveDirectoryW(w.c_str()) : ::DeleteFileW(w.c_str())) return true;
  SetErrno();
  return false;
}

bool Replace(const std::string& from, const std::string& to) {
  const std::wstring target = WidePath(to);
  if (::MoveFileExW(WidePath(from).c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  const DWORD error = ::GetLastError();
  SetErrno();
  // A target held open by a program that does not share deletion is refused
  // as "access denied", as are a read-only file and a folder: tell them apart.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES)
    errno = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR
            : (attributes & FILE_ATTRIBUTE_READONLY) ? EACCES
                                                     : EBUSY;
  return false;
}

bool MoveToNewName(const std::string& from, const std::string& to, bool* taken) {
  if (taken) *taken = false;
  if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH))
    return true;
  const DWORD error = ::GetLastError();
  SetErrno();
  if (taken && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) *taken = true;
  return false;
}

std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  std::wstring folder(buffer, n);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return NarrowPath(folder);
}

int64_t AvailableSpace(const std::string& folder) {
  ULARGE_INTEGER freeToCaller{};
  if (!::GetDiskFreeSpaceExW(WidePath(folder).c_str(), &freeToCaller, nullptr, nullptr)) {
    SetErrno();
    return -1;
  }
  return static_cast<int64_t>(freeToCaller.QuadPart);
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring w = Wide(path.empty() ? "." : path);
  const DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(w.c_str(), n, &full[0], nullptr);
  if (got == 0 || got >= n) return path;
  full.resize(got);
  return NarrowPath(full);
}

}  // namespace platform
}  // namespace velm

#endif  // _WIN32
