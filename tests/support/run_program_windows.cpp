#if defined(_WIN32)

#include "support/run_program.h"

#include <windows.h>

#include <thread>

#include "support/wide_text.h"

namespace testsupport {

namespace {

// Closes a handle when it goes out of scope.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }
  void Reset() {
    if (h) ::CloseHandle(h);
    h = nullptr;
  }
};

// A pipe whose write end the child inherits.
bool OpenPipe(Handle& read, Handle& write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, &inherit, 0)) return false;
  read.h = r;
  write.h = w;
  return ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0) != 0;
}

std::string ReadToEnd(HANDLE h) {
  std::string text;
  char buf[8192];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  return text;
}

// One argument as the C runtime's command-line parser (CommandLineToArgvW)
// reads it back: quotes around it, backslashes doubled before a quote.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

// This process's environment with the given variables set, as the block
// CreateProcessW takes: NAME=value entries, each ended by a 0, then a 0.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::wstring block;
  if (wchar_t* env = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e; e += wcslen(e) + 1) {
      const std::wstring entry = e;
      bool replaced = false;
      for (const auto& change : changes) {
        const std::wstring prefix = Wide(change.first) + L"=";
        replaced = replaced || _wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0;
      }
      if (!replaced) block += entry + L'\0';
    }
    ::FreeEnvironmentStringsW(env);
  }
  for (const auto& [name, value] : changes) block += Wide(name + "=" + value) + L'\0';
  return block + L'\0';
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& command, const RunOptions& options) {
  ProgramRun run;
  if (command.empty()) return run;
  Handle outRead, outWrite, errRead, errWrite;
  if (!OpenPipe(outRead, outWrite) || !OpenPipe(errRead, errWrite)) return run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle null(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, OPEN_EXISTING, 0, nullptr));

  std::wstring program = Wide(command[0]);
  if (program.find_first_of(L"/\\") != std::wstring::npos)
    for (wchar_t& c : program)
      if (c == L'/') c = L'\\';
  std::wstring line = Quoted(program);
  for (size_t i = 1; i < command.size(); ++i) line += L" " + Quoted(Wide(command[i]));
  std::wstring environment = EnvironmentBlock(options.environment);
  const std::wstring folder = Wide(options.folder);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null.h;
  startup.hStdOutput = outWrite.h;
  switch (options.errors) {
    case ErrorOutput::kSeparate: startup.hStdError = errWrite.h; break;
    case ErrorOutput::kFolded: startup.hStdError = outWrite.h; break;
    case ErrorOutput::kDropped: startup.hStdError = null.h; break;
  }
  PROCESS_INFORMATION process{};
  const BOOL created = ::CreateProcessW(
      nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, &environment[0],
      folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  // The child holds its own copies: the pipes end when it does.
  outWrite.Reset();
  errWrite.Reset();
  if (!created) return run;
  Handle processHandle(process.hProcess), threadHandle(process.hThread);
  run.started = true;

  std::string errText;
  std::thread errReader([&] { errText = ReadToEnd(errRead.h); });
  run.out = ReadToEnd(outRead.h);
  errReader.join();
  run.err = std::move(errText);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  // Exceptions that end a process (access violations and the like) are
  // NTSTATUS error codes, 0xC0000000 and up: not a normal exit.
  if (::GetExitCodeProcess(process.hProcess, &code) && code < 0xC0000000u)
    run.status = static_cast<int>(code);
  return run;
}

}  // namespace testsupport

#endif
