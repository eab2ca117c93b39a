#include "menu_api.h"

#include <cstdint>
#include <cstring>

#include "reaper_api.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace rext {

namespace {

constexpr int kMenuTextSize = 256;

}  // namespace

#ifdef _WIN32

int MenuItemCount(void* menu) { return ::GetMenuItemCount(static_cast<HMENU>(menu)); }
int MenuItemId(void* menu, int pos) {
  return static_cast<int>(::GetMenuItemID(static_cast<HMENU>(menu), pos));
}

bool ReadMenuItem(void* menu, int pos, bool& isSeparator, std::string& text) {
  char buf[kMenuTextSize] = {};
  MENUITEMINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  info.dwTypeData = buf;
  info.cch = sizeof buf;
  if (!::GetMenuItemInfoA(static_cast<HMENU>(menu), pos, TRUE, &info)) return false;
  isSeparator = (info.fType & MFT_SEPARATOR) != 0;
  buf[sizeof buf - 1] = 0;
  text = buf;
  return true;
}

void InsertMenuText(void* menu, int pos, int id, const char* text) {
  MENUITEMINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_TYPE;
  info.fType = MFT_STRING;
  info.wID = static_cast<UINT>(id);
  info.dwTypeData = const_cast<char*>(text);
  info.cch = static_cast<UINT>(std::strlen(text));
  ::InsertMenuItemA(static_cast<HMENU>(menu), pos, TRUE, &info);
}

}  // namespace rext

#else

namespace {

// SWELL's BOOL is a single byte; only the low byte of a returned value counts.
using SwellBool = signed char;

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

// SWELL numbers these flags its own way, not as Win32 does (MIIM_ID 0x2,
// MIIM_TYPE 0x10): Win32's values would insert every entry with id 0 and read
// every item's text as empty.
constexpr unsigned kMiimId = 1;
constexpr unsigned kMiimType = 4;
constexpr unsigned kMftString = 0;
constexpr unsigned kMftSeparator = 0x800;

struct SwellMenuCalls {
  int (*getMenuItemCount)(void* menu);
  int (*getMenuItemId)(void* menu, int pos);
  SwellBool (*getMenuItemInfo)(void* menu, int pos, SwellBool byPos, SwellMenuItemInfo* info);
  void (*insertMenuItem)(void* menu, int pos, SwellBool byPos, SwellMenuItemInfo* info);
};

// Stand-ins for calls the host does not supply: they do nothing and return 0.
int NoItemCount(void*) { return 0; }
int NoItemId(void*, int) { return 0; }
SwellBool NoItemInfo(void*, int, SwellBool, SwellMenuItemInfo*) { return 0; }
void NoInsert(void*, int, SwellBool, SwellMenuItemInfo*) {}

SwellMenuCalls g_swell = {NoItemCount, NoItemId, NoItemInfo, NoInsert};

template <typename Fn>
void BindSwell(Fn& fn, Fn fallback, void* (*getFunc)(const char*), const char* name) {
  void* found = getFunc(name);
  fn = found ? reinterpret_cast<Fn>(found) : fallback;
}

}  // namespace

int MenuItemCount(void* menu) { return g_swell.getMenuItemCount(menu); }
int MenuItemId(void* menu, int pos) { return g_swell.getMenuItemId(menu, pos); }

bool ReadMenuItem(void* menu, int pos, bool& isSeparator, std::string& text) {
  char buf[kMenuTextSize] = {};
  SwellMenuItemInfo info = {};
  info.cbSize = sizeof info;
  info.fMask = kMiimType;
  info.dwTypeData = buf;
  info.cch = sizeof buf;
  if (!g_swell.getMenuItemInfo(menu, pos, 1, &info)) return false;
  isSeparator = (info.fType & kMftSeparator) != 0;
  buf[sizeof buf - 1] = 0;
  text = buf;
  return true;
}

void InsertMenuText(void* menu, int pos, int id, const char* text) {
  SwellMenuItemInfo info = {};
  info.cbSize = sizeof info;
  info.fMask = kMiimId | kMiimType;
  info.fType = kMftString;
  info.wID = static_cast<unsigned>(id);
  info.dwTypeData = const_cast<char*>(text);
  info.cch = static_cast<int>(std::strlen(text));
  g_swell.insertMenuItem(menu, pos, 1, &info);
}

void BindSwellMenuCalls(void* (*getFunc)(const char*)) {
  BindSwell(g_swell.getMenuItemCount, NoItemCount, getFunc, "GetMenuItemCount");
  BindSwell(g_swell.getMenuItemId, NoItemId, getFunc, "GetMenuItemID");
  BindSwell(g_swell.getMenuItemInfo, NoItemInfo, getFunc, "GetMenuItemInfo");
  BindSwell(g_swell.insertMenuItem, NoInsert, getFunc, "InsertMenuItem");
}

}  // namespace rext

// The host hands SWELL's function table to the plug-in through this call when
// it loads the library (callMode 1 = attach).
// On macOS the host does not call it: the entry point asks the application for
// the getter instead (swell_getter_mac.cpp).
REXT_EXPORT int SWELL_dllMain(void* /*hInstance*/, unsigned int callMode, void* getFunc) {
  if (callMode == 1 && getFunc)
    rext::BindSwellMenuCalls(reinterpret_cast<void* (*)(const char*)>(getFunc));
  return 1;
}

#endif
