#if defined(_WIN32)

#include <windows.h>

#include <cstdlib>

#include "support/environment.h"
#include "support/wide_text.h"

namespace testsupport {

std::optional<std::string> GetEnvironment(const std::string& name) {
  const std::wstring wide = Wide(name);
  const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(wide.c_str(), &value[0], n);
  value.resize(got < n ? got : 0);
  return Narrow(value);
}

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide = Wide(name);
  // An empty value removes a variable from the C runtime's copy; the process
  // keeps it, as POSIX does.
  ::_wputenv_s(wide.c_str(), value ? Wide(*value).c_str() : L"");
  ::SetEnvironmentVariableW(wide.c_str(), value ? Wide(*value).c_str() : nullptr);
}

std::vector<std::string> TemporaryFolderVariables() { return {"TMP", "TEMP"}; }

}  // namespace testsupport

#endif
