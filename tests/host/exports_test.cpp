// The plug-in shows the host exactly its two entry points and nothing of the
// core or the C++ library it carries inside.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

TEST(PluginExports, OnlyTheTwoEntryPoints) {
  struct PipeCloser {
    void operator()(FILE* f) const { ::pclose(f); }
  };
  const std::string command =
      std::string("nm -D --defined-only '") + VELM_PLUGIN_PATH + "' 2>/dev/null";
  std::unique_ptr<FILE, PipeCloser> pipe(::popen(command.c_str(), "r"));
  ASSERT_TRUE(pipe);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) text.append(buf, n);
  if (text.empty()) GTEST_SKIP() << "nm is not available";

  std::set<std::string> symbols;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (fields >> address >> kind >> name) symbols.insert(name);
  }
  EXPECT_EQ(symbols, (std::set<std::string>{"ReaperPluginEntry", "SWELL_dllMain"})) << text;
}
