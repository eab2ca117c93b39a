// Each test starts a fresh copy of the plug-in inside a fake host, with its
// own temporary folder as TMPDIR.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fake_host.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velm-host-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    tmp = folder + "/tmp";
    ASSERT_EQ(std::system(("mkdir -p '" + tmp + "' '" + folder + "/plugin'").c_str()), 0);
    const char* old = std::getenv("TMPDIR");
    hadTmpDir = old != nullptr;
    if (old) oldTmpDir = old;
    ::setenv("TMPDIR", tmp.c_str(), 1);
    fakehost::g_host = &host;
    plugin = std::make_unique<fakehost::LoadedPlugin>(folder + "/plugin");
    ASSERT_TRUE(plugin->ok()) << plugin->error;
  }

  void TearDown() override {
    plugin.reset();
    fakehost::g_host = nullptr;
    if (hadTmpDir)
      ::setenv("TMPDIR", oldTmpDir.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
  }

  // Loads the plug-in as REAPER does: SWELL first, then the entry point.
  int Start(bool withSwell = true) {
    if (withSwell) plugin->swellMain(nullptr, 1, reinterpret_cast<void*>(&fakehost::SwellGetFunc));
    info = host.info();
    return plugin->entry(nullptr, &info);
  }

  std::string folder;  // everything the test writes
  std::string tmp;     // TMPDIR while the test runs
  fakehost::FakeHost host;
  fakehost::PluginInfo info{};
  std::unique_ptr<fakehost::LoadedPlugin> plugin;

 private:
  bool hadTmpDir = false;
  std::string oldTmpDir;
};
