// The host's menus where they are SWELL's (Linux, macOS): the items of a
// HostMenu behind SWELL's menu calls, with SWELL's record layout, flag values
// and fill rules, handed to the plug-in through SWELL_dllMain.
#if !defined(_WIN32)

#include <cstdint>
#include <cstdio>

#include "fake_host.h"

namespace fakehost {

namespace {

// SWELL's MENUITEMINFO layout.
struct SwellMenuItemInfo {
  unsigned cbSize, fMask, fType, fState, wID;
  void* hSubMenu;
  void* hbmpChecked;
  void* hbmpUnchecked;
  uintptr_t dwItemData;
  char* dwTypeData;
  int cch;
  void* hbmpItem;
};
// SWELL's own flag values (swell-types.h), not Win32's.
constexpr unsigned kMiimId = 1;
constexpr unsigned kMiimType = 4;
constexpr unsigned kMftSeparator = 0x800;

Menu& AsMenu(void* menu) { return *static_cast<Menu*>(menu); }

int GetMenuItemCount(void* menu) { return static_cast<int>(AsMenu(menu).size()); }

int GetMenuItemID(void* menu, int pos) {
  const Menu& items = AsMenu(menu);
  return pos >= 0 && pos < static_cast<int>(items.size()) ? items[pos].id : -1;
}

// Returns a one-byte BOOL in a full register, as SWELL may: only the low byte
// is the answer, the bits above it are left over. Like SWELL, it fills the
// type and text only under MIIM_TYPE and the id only under MIIM_ID.
int GetMenuItemInfo(void* menu, int pos, signed char byPos, SwellMenuItemInfo* info) {
  const Menu& items = AsMenu(menu);
  if (!byPos || pos < 0 || pos >= static_cast<int>(items.size())) return 0x100;
  const MenuItem& item = items[pos];
  if (info->fMask & kMiimType) {
    info->fType = item.separator ? kMftSeparator : 0;
    if (!item.separator && info->dwTypeData && info->cch > 0)
      std::snprintf(info->dwTypeData, static_cast<size_t>(info->cch), "%s", item.text.c_str());
  }
  if (info->fMask & kMiimId) info->wID = static_cast<unsigned>(item.id);
  // A failed read may still have touched the record: only the result tells.
  return item.failRead ? 0x100 : 0x201;
}

// Like SWELL: a position out of range appends, a position by command finds
// the item with that id; the type and string are always taken, the id only
// under MIIM_ID.
void InsertMenuItem(void* menu, int pos, signed char byPos, SwellMenuItemInfo* info) {
  Menu& items = AsMenu(menu);
  const int count = static_cast<int>(items.size());
  if (!byPos) {
    int x = 0;
    while (x < count && items[x].id != pos) ++x;
    pos = x;
  }
  if (pos < 0 || pos > count) pos = count;
  MenuItem item;
  if (info->fMask & kMiimId) item.id = static_cast<int>(info->wID);
  item.separator = (info->fType & kMftSeparator) != 0;
  if (!item.separator) item.text = info->dwTypeData ? info->dwTypeData : "";
  items.insert(items.begin() + pos, item);
}

template <typename Fn>
void* Address(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

}  // namespace

bool MenusThroughSwell() { return true; }

std::map<std::string, void*> SwellMenuFunctions() {
  return {
      {"GetMenuItemCount", Address(GetMenuItemCount)},
      {"GetMenuItemID", Address(GetMenuItemID)},
      {"GetMenuItemInfo", Address(GetMenuItemInfo)},
      {"InsertMenuItem", Address(InsertMenuItem)},
  };
}

HostMenu::HostMenu(const Menu& items) : items_(items) {}
HostMenu::~HostMenu() {}
void* HostMenu::handle() { return &items_; }
Menu HostMenu::Items() const { return items_; }

}  // namespace fakehost

#endif
