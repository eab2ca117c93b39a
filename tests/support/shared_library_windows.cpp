#if defined(_WIN32)

#include "support/shared_library.h"

#include <windows.h>

#include "support/wide_text.h"

namespace testsupport {

namespace {

std::string LastErrorText() {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = "error " + std::to_string(code);
  if (n && text) out += ": " + Narrow(std::wstring(text, n));
  if (text) ::LocalFree(text);
  return out;
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& path) {
  std::wstring wide = Wide(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  HMODULE module = ::LoadLibraryW(wide.c_str());
  if (!module) {
    error_ = path + ": " + LastErrorText();
    return;
  }
  handle_ = module;
}

SharedLibrary::~SharedLibrary() {
  if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

void* SharedLibrary::Symbol(const char* name) const {
  return handle_ ? reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name))
                 : nullptr;
}

}  // namespace testsupport

#endif
