// Every operating-system call of the core and the command line goes through
// here. Three implementations: Linux (kernel copies, preallocation, write-back
// ranges, unnamed temporary files), portable POSIX (the macOS shape: the same
// through buffers, and nothing Linux-only) and Windows (the wide-character
// API; paths stay UTF-8 everywhere else and become UTF-16 only inside).
//
// Files are C runtime descriptors (int) on every platform, so that the code
// above keeps one shape; on Windows they sit on handles opened by CreateFileW
// in binary mode with 64-bit offsets. Failures return -1 or false with errno
// set (Windows errors are mapped onto errno), so ErrorText() describes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace velm {
namespace platform {

// The name of the implementation built in: "linux", "posix" or "windows".
const char* Implementation();

// ---- Descriptors ----

enum class OpenFor {
  kRead,            // an existing file, read only
  kReadWrite,       // an existing file
  kCreateNew,       // a new file for writing; fails when the name is taken
  kCreatePrivate,   // the same, that only this user may open (0600; on
                    // Windows the temporary folder's access list does that)
  kCreateOrTruncate // for writing, emptied or created
};

// -1 when it cannot be opened. New files get the usual permissions (0666
// before the umask).
int Open(const std::string& path, OpenFor how);
// False when closing reports an error (a lost write).
bool Close(int fd);

// Positional reads and writes: one call, no shared file position on POSIX.
// On Windows they move the descriptor's position; callers that mix them with
// Write or kernel copies on one descriptor set the position first.
// Bytes read or written; 0 at the end of the file; -1 on an error.
int64_t ReadAt(int fd, void* data, size_t n, uint64_t offset);
int64_t WriteAt(int fd, const void* data, size_t n, uint64_t offset);
// Writes at the descriptor's position, again after an interrupted call.
int64_t Write(int fd, const void* data, size_t n);
// The descriptor's position, or -1.
int64_t Position(int fd);
bool SetPosition(int fd, uint64_t offset);

// Reserves size bytes for the file so that it is allocated at once; false
// where the file system or the platform cannot (the writes then allocate).
bool Preallocate(int fd, uint64_t size);

// Whether CopyInKernel can copy at all here.
bool HasKernelCopy();
// Copies up to n bytes of in from *offset to out's position inside the
// kernel, moving *offset and out's position on. Bytes copied; 0 at the end of
// in; -1 where the kernel cannot copy between these files (then a buffer must).
int64_t CopyInKernel(int in, uint64_t* offset, int out, size_t n);
// Starts writing n bytes from offset back to the disk without waiting;
// nothing where the platform cannot.
void StartWriteBack(int fd, uint64_t offset, uint64_t n);

// A file that has no name, or a name already removed: nothing is left behind
// whatever happens to the process. Tries folder, then the temporary folder.
int OpenAnonymousTemporary(const std::string& folder);
// A new file named folder/prefix + six random characters, 0644; its name in
// path. -1 when none can be created.
int CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string& path);

// ---- Streams ----

// fopen with a UTF-8 path; modes "rb", "wb", "r+b", "ab" (always binary).
std::FILE* OpenStream(const std::string& path, const char* mode);
bool SeekStream(std::FILE* f, int64_t offset);
int StreamDescriptor(std::FILE* f);
bool IsTerminal(std::FILE* f);

// ---- Paths ----

struct FileStatus {
  bool exists = false;
  bool isFolder = false;
  bool isRegular = false;  // not a folder, device, pipe or (with lstat) link
  uint64_t size = 0;
};
// followLinks false looks at a symbolic link itself (lstat).
FileStatus Status(const std::string& path, bool followLinks = true);
FileStatus StatusOf(int fd);

// Creates one folder (0777 before the umask); false when it cannot, also
// when it exists.
bool MakeFolder(const std::string& path);
// The names in a folder without "." and "..", and whether each is a folder.
bool ListFolder(const std::string& folder, std::vector<std::string>& names,
                std::vector<bool>& isFolder);
bool Remove(const std::string& path);
// Moves from onto to, replacing to in one step: a reader sees the old file
// or the new one, never neither (Windows: MoveFileExW with replace and
// write-through). A target another program holds open fails with EBUSY (a
// read-only one with EACCES, a folder with EISDIR) and both files are kept.
bool Replace(const std::string& from, const std::string& to);
// Moves from to to only when to does not exist; *taken tells that it did.
// from is gone after success.
bool MoveToNewName(const std::string& from, const std::string& to, bool* taken);
// The folder for temporary files (TMPDIR, GetTempPathW), never empty.
// Paths the platform makes (this one, AbsolutePath, CreateUniqueFile's) have
// '/' separators on every system, as the paths the code above joins and
// writes have: "C:/Users/Ana/AppData/Local/Temp", not a mix of both.
std::string TemporaryFolder();
// Bytes free to this user in the file system holding folder, or -1.
int64_t AvailableSpace(const std::string& folder);
// path made absolute against the working folder, without resolving links;
// path itself when that fails.
std::string AbsolutePath(const std::string& path);

// ---- Text, time, memory ----

// strtod in the C locale, whatever the process or thread locale is.
double ParseDoubleC(const char* s, char** end);
// The calendar time of seconds since 1970, in UTC or in local time.
bool UtcTime(int64_t seconds, std::tm& out);
bool LocalTime(int64_t seconds, std::tm& out);
// Memory aligned to alignment (a power of two, a multiple of the pointer
// size); null when none. Freed by FreeAligned only.
void* AllocateAligned(size_t alignment, size_t size);
void FreeAligned(void* p) noexcept;

// The text of errno as the platform layer set it.
std::string ErrorText(int error);

#if defined(_WIN32)
// The UTF-16 path for a UTF-8 one, with '\' separators, and the "\\?\"
// prefix when it is too long for the classic calls (MAX_PATH): for the
// libraries that take wide paths (libsndfile, libzip).
std::wstring WidePath(const std::string& path);
#endif

// This process's id, for names other processes must not take.
int ProcessId();

// The program's arguments as UTF-8 (Windows: from the wide command line,
// whatever the code page).
std::vector<std::string> Arguments(int argc, char** argv);

}  // namespace platform
}  // namespace velm
