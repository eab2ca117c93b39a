// Entry point, action registration, action dispatch and File-menu placement.
#include <algorithm>
#include <cstring>

#include "host_fixture.h"

using fakehost::Menu;
using fakehost::MenuItem;

namespace {

const char kReferenced[] = "VELMORA_EXPORT_AAF";
const char kEmbedded[] = "VELMORA_EXPORT_AAF_EMBED";
const char kConsolidated[] = "VELMORA_EXPORT_AAF_CONSOLIDATED";
const char kOptions[] = "VELMORA_EXPORT_AAF_OPTIONS";
const char kOptionsLabel[] = "Export project to AAF...";
const char kCancel[] = "VELMORA_EXPORT_AAF_CANCEL";

MenuItem Item(int id, const std::string& text = "item") { return {id, false, text, false}; }
MenuItem Separator() { return {0, true, "", false}; }

}  // namespace

TEST_F(HostTest, FullHostGetsImportHandlerEveryActionAndHooks) {
  ASSERT_EQ(Start(), 1);
  std::vector<std::string> names;
  for (const auto& r : host.registrations) names.push_back(r.name);
  // The AAF handler, then the DAWproject one.
  EXPECT_EQ(names, (std::vector<std::string>{"projectimport", "projectimport", "custom_action",
                                             "custom_action", "custom_action", "custom_action",
                                             "custom_action", "hookcommand2", "hookcustommenu"}));
  const std::pair<const char*, const char*> expected[] = {
      {kOptions, "AAF: Export project to AAF..."},
      {kReferenced, "AAF: Export project to AAF (media referenced)..."},
      {kEmbedded, "AAF: Export project to AAF (media embedded)..."},
      {kConsolidated, "AAF: Export project to AAF (converted and consolidated media, embedded)..."},
      {kCancel, "AAF: Cancel the running export"},
  };
  ASSERT_EQ(host.actions.size(), std::size(expected));
  for (size_t i = 0; i < host.actions.size(); ++i) {
    EXPECT_EQ(host.actions[i].uniqueSectionId, 0);
    EXPECT_STREQ(host.actions[i].idStr, expected[i].first);
    EXPECT_STREQ(host.actions[i].name, expected[i].second);
    EXPECT_EQ(host.actions[i].extra, nullptr);
  }
  // The host keeps the action records: they must stay valid after the entry.
  auto* kept = static_cast<const fakehost::ActionRecord*>(host.registrations[4].info);
  EXPECT_STREQ(kept->idStr, kEmbedded);
  EXPECT_TRUE(host.console.empty());
}

TEST_F(HostTest, EntryRefusesWrongHosts) {
  struct Case {
    const char* what;
    std::function<void(fakehost::PluginInfo&)> spoil;
  };
  const Case cases[] = {
      {"older version", [](fakehost::PluginInfo& i) { i.caller_version = 0x20D; }},
      {"newer version", [](fakehost::PluginInfo& i) { i.caller_version = 0x20F; }},
      {"no Register", [](fakehost::PluginInfo& i) { i.Register = nullptr; }},
      {"no GetFunc", [](fakehost::PluginInfo& i) { i.GetFunc = nullptr; }},
  };
  for (const Case& c : cases) {
    info = host.info();
    c.spoil(info);
    EXPECT_EQ(plugin->entry(plugin->instance(), &info), 0) << c.what;
  }
  EXPECT_EQ(plugin->entry(plugin->instance(), nullptr), 0) << "null record (unload)";
  EXPECT_TRUE(host.registrations.empty());
}

TEST_F(HostTest, RefusedImportHandlerStopsBeforeAnyAction) {
  host.refuseImport = true;
  EXPECT_EQ(Start(), 0);
  ASSERT_EQ(host.registrations.size(), 1u);
  EXPECT_EQ(host.registrations[0].name, "projectimport");
}

TEST_F(HostTest, MissingExportFunctionLeavesOnlyTheImportHandler) {
  for (const char* name : {"EnumProjects", "GetUserFileName", "Main_SaveProjectEx", "GetTrack",
                           "GetMasterTrack", "TrackFX_GetParamIdent"}) {
    fakehost::FakeHost missing;
    missing.functions.erase(name);
    fakehost::g_host = &missing;
    fakehost::LoadedPlugin fresh(folder + "/plugin");
    ASSERT_TRUE(fresh.ok()) << fresh.error;
    fakehost::PluginInfo rec = missing.info();
    EXPECT_EQ(fresh.entry(fresh.instance(), &rec), 1) << name;
    ASSERT_EQ(missing.registrations.size(), 2u) << name;
    EXPECT_EQ(missing.registrations[0].name, "projectimport");
    EXPECT_EQ(missing.registrations[1].name, "projectimport");
    EXPECT_EQ(missing.console,
              std::string("AAF export is not available: this version of REAPER lacks ") + name +
                  "\n");
  }
  fakehost::g_host = &host;
}

// Unloading takes back exactly what loading registered, each with the record
// or callback it was registered with, and nothing the host refused.
TEST_F(HostTest, UnloadUnregistersWhatLoadingRegistered) {
  struct Case {
    const char* what;
    std::function<void(fakehost::FakeHost&)> setUp;
    std::vector<std::string> taken;  // registrations taken back
  };
  const Case cases[] = {
      {"full host", [](fakehost::FakeHost&) {},
       {"custom_action", "custom_action", "custom_action", "custom_action", "custom_action",
        "hookcommand2", "hookcustommenu", "projectimport", "projectimport"}},
      {"one action refused", [](fakehost::FakeHost& h) { h.refusedActions = {kReferenced}; },
       {"custom_action", "custom_action", "custom_action", "custom_action", "hookcommand2",
        "hookcustommenu", "projectimport", "projectimport"}},
      {"export functions missing", [](fakehost::FakeHost& h) { h.functions.erase("GetTrack"); },
       {"projectimport", "projectimport"}},
      {"import refused", [](fakehost::FakeHost& h) { h.refuseImport = true; }, {}},
  };
  for (const Case& c : cases) {
    fakehost::FakeHost fresh;
    c.setUp(fresh);
    fakehost::g_host = &fresh;
    fakehost::LoadedPlugin loaded(folder + "/plugin");
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    fakehost::PluginInfo rec = fresh.info();
    loaded.entry(loaded.instance(), &rec);
    const std::vector<fakehost::Registration> atLoad = fresh.registrations;
    fresh.registrations.clear();
    EXPECT_EQ(loaded.entry(loaded.instance(), nullptr), 0) << c.what;

    std::vector<std::string> taken;
    for (const fakehost::Registration& r : fresh.registrations) {
      ASSERT_EQ(r.name[0], '-') << c.what << ": " << r.name;
      taken.push_back(r.name.substr(1));
      bool matched = false;
      for (const fakehost::Registration& l : atLoad)
        matched = matched || (l.name == taken.back() && l.info == r.info);
      EXPECT_TRUE(matched) << c.what << ": " << r.name << " was never registered with that record";
    }
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, c.taken) << c.what;

    // A second unload has nothing left to take back.
    fresh.registrations.clear();
    loaded.entry(loaded.instance(), nullptr);
    EXPECT_TRUE(fresh.registrations.empty()) << c.what;
  }
  fakehost::g_host = &host;
}

TEST_F(HostTest, RefusedActionGetsNoMenuEntryAndIdZeroIsNeverMatched) {
  host.refusedActions = {kOptions};
  ASSERT_EQ(Start(), 1);
  ASSERT_NE(host.ActionHook(), nullptr);
  host.cancelDialog = true;

  EXPECT_FALSE(host.ActionHook()(nullptr, 0, 0, 0, 0, nullptr));
  EXPECT_FALSE(host.ActionHook()(nullptr, 12, 0, 0, 0, nullptr));
  EXPECT_TRUE(host.dialogCalls.empty());

  // An accepted action runs: it opens the save dialog, which is cancelled.
  EXPECT_TRUE(host.ActionHook()(nullptr, host.CommandId(kEmbedded), 0, 0, 0, nullptr));
  ASSERT_EQ(host.dialogCalls.size(), 1u);
  EXPECT_EQ(host.dialogCalls[0],
            "0|Export project to AAF (media embedded)|Untitled.aaf|AAF files (*.aaf)|*.aaf");
  EXPECT_TRUE(host.console.empty()) << "a cancelled dialog prints nothing";
  EXPECT_TRUE(host.timers.empty()) << "nothing was started";

  // The presets have no menu entry; the refused one had the only one.
  fakehost::HostMenu menu({Item(40849)});
  host.MenuHook()("Main file", menu.handle(), 0);
  EXPECT_EQ(menu.Items().size(), 1u);
}

TEST_F(HostTest, NoHooksWhenEveryActionIsRefused) {
  host.refusedActions = {kOptions, kReferenced, kEmbedded, kConsolidated, kCancel};
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(host.Count("custom_action"), 5);
  EXPECT_EQ(host.Count("hookcommand2"), 0);
  EXPECT_EQ(host.Count("hookcustommenu"), 0);
}

// Through the host's own menu calls (SWELL's, or user32's on Windows): the
// entry must carry its command id (only under SWELL's MIIM_ID) and the step
// over the existing export entries must read their text (only under SWELL's
// MIIM_TYPE).
TEST_F(HostTest, FileMenuPlacement) {
  ASSERT_EQ(Start(), 1);
  const int options = host.CommandId(kOptions);
  ASSERT_NE(options, 0);
  struct Case {
    const char* what;
    Menu menu;
    size_t expectedPosition;  // where the entry must land
  };
  const Case cases[] = {
      {"empty menu", {}, 0},
      {"no anchor: at the end", {Item(1), Item(2), Item(3)}, 3},
      {"40015 only", {Item(1), Item(40015), Item(2), Item(3)}, 2},
      {"40849 before 40015 in order of anchors", {Item(40015), Item(2), Item(40849), Item(3)}, 3},
      {"anchor is the last item", {Item(1), Item(40849)}, 2},
      {"after a run of export items, before the separator",
       {Item(40849), Item(5, "Export project to MIDI..."), Item(6, "Export project to OMF..."),
        Separator(), Item(8)},
       3},
      {"run stops at another text", {Item(40849), Item(5, "Export project"), Item(6)}, 1},
  };
  for (const Case& c : cases) {
    fakehost::HostMenu menu(c.menu);
    host.MenuHook()("Main file", menu.handle(), 0);
    const Menu after = menu.Items();
    ASSERT_EQ(after.size(), c.menu.size() + 1) << c.what;
    EXPECT_EQ(after[c.expectedPosition].id, options) << c.what;
    EXPECT_EQ(after[c.expectedPosition].text, kOptionsLabel) << c.what;
    EXPECT_FALSE(after[c.expectedPosition].separator) << c.what;
    // The items that were there keep their order, ids and texts.
    for (size_t i = 0, j = 0; i < after.size(); ++i) {
      if (i == c.expectedPosition) continue;
      EXPECT_EQ(after[i].id, c.menu[j].id) << c.what << ", item " << i;
      EXPECT_EQ(after[i].text, c.menu[j].text) << c.what << ", item " << i;
      EXPECT_EQ(after[i].separator, c.menu[j].separator) << c.what << ", item " << i;
      ++j;
    }
  }
}

// SWELL's GetMenuItemInfo answers a one-byte BOOL: a failed read with bits
// left over above the low byte must stop the run over the export entries.
TEST_F(HostTest, FailedSwellMenuReadStopsTheRunOfExportEntries) {
  if (!fakehost::MenusThroughSwell())
    GTEST_SKIP() << "Windows menus are user32's: reading an existing item does not fail and "
                    "its BOOL is a full int";
  ASSERT_EQ(Start(), 1);
  MenuItem failing = Item(7, "Export project to MIDI...");
  failing.failRead = true;
  fakehost::HostMenu menu({Item(40849), failing, Item(8)});
  host.MenuHook()("Main file", menu.handle(), 0);
  const Menu after = menu.Items();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[1].id, host.CommandId(kOptions));
  EXPECT_EQ(after[1].text, kOptionsLabel);
}

TEST_F(HostTest, OtherMenusAndCallsAreLeftAlone) {
  ASSERT_EQ(Start(), 1);
  const Menu original = {Item(40849), Item(2)};
  fakehost::HostMenu menu(original);
  host.MenuHook()("Main edit", menu.handle(), 0);
  host.MenuHook()("Main file", menu.handle(), 1);
  host.MenuHook()(nullptr, menu.handle(), 0);
  host.MenuHook()("Main file", nullptr, 0);
  ASSERT_EQ(menu.Items().size(), original.size());
}

TEST_F(HostTest, HostWithoutSwellMenuCallsIsHarmless) {
  if (!fakehost::MenusThroughSwell())
    GTEST_SKIP() << "Windows has no SWELL: the plug-in calls user32's menu functions itself";
  host.swellFunctions.clear();
  ASSERT_EQ(Start(), 1);
  fakehost::HostMenu menu({Item(40849)});
  host.MenuHook()("Main file", menu.handle(), 0);
  EXPECT_EQ(menu.Items().size(), 1u);
  EXPECT_EQ(plugin->swellMain(nullptr, 1, reinterpret_cast<void*>(&fakehost::SwellGetFunc)), 1);
}
