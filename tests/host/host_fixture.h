// Each test starts a fresh copy of the plug-in inside a fake host, with its
// own temporary folder as the system's temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fake_host.h"
#include "support/environment.h"
#include "support/temp_folder.h"
#include "util/files.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("velm-host-");
    folder = scratch_->path();
    ASSERT_FALSE(folder.empty());
    tmp = folder + "/tmp";
    ASSERT_TRUE(velm::CreateDirectories(tmp));
    ASSERT_TRUE(velm::CreateDirectories(folder + "/plugin"));
    temporaryFolder_.emplace(tmp);
    fakehost::g_host = &host;
    plugin = std::make_unique<fakehost::LoadedPlugin>(folder + "/plugin");
    ASSERT_TRUE(plugin->ok()) << plugin->error;
  }

  void TearDown() override {
    plugin.reset();
    fakehost::g_host = nullptr;
    temporaryFolder_.reset();
    scratch_.reset();
  }

  // Loads the plug-in as REAPER does: SWELL first where the host has it (not
  // on Windows), then the entry point with the plug-in's module handle.
  int Start(bool withSwell = true) {
    if (withSwell && plugin->swellMain)
      plugin->swellMain(plugin->instance(), 1, reinterpret_cast<void*>(&fakehost::SwellGetFunc));
    info = host.info();
    return plugin->entry(plugin->instance(), &info);
  }

  // Points the temporary folder somewhere else for the rest of the test.
  void SetTemporaryFolder(const std::string& path) {
    temporaryFolder_.reset();
    temporaryFolder_.emplace(path);
  }

  std::string folder;  // everything the test writes
  std::string tmp;     // the temporary folder while the test runs
  fakehost::FakeHost host;
  fakehost::PluginInfo info{};
  std::unique_ptr<fakehost::LoadedPlugin> plugin;

 private:
  std::optional<testsupport::TempFolder> scratch_;
  std::optional<testsupport::ScopedTemporaryFolder> temporaryFolder_;
};
