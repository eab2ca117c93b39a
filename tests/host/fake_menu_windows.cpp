// The host's menus on Windows: real user32 popup menus, as REAPER's are. The
// plug-in edits them with user32's own calls; the host builds them and reads
// them back with the wide-character calls.
#if defined(_WIN32)

#include <windows.h>

#include "fake_host.h"
#include "support/wide_text.h"

namespace fakehost {

bool MenusThroughSwell() { return false; }

std::map<std::string, void*> SwellMenuFunctions() { return {}; }

HostMenu::HostMenu(const Menu& items) {
  const HMENU menu = ::CreatePopupMenu();
  native_ = menu;
  for (const MenuItem& item : items) {
    std::wstring text = testsupport::Wide(item.text);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | (item.separator ? 0 : MIIM_STRING);
    info.fType = item.separator ? MFT_SEPARATOR : MFT_STRING;
    info.wID = static_cast<UINT>(item.id);
    info.dwTypeData = &text[0];
    info.cch = static_cast<UINT>(text.size());
    ::InsertMenuItemW(menu, ::GetMenuItemCount(menu), TRUE, &info);
  }
}

HostMenu::~HostMenu() {
  if (native_) ::DestroyMenu(static_cast<HMENU>(native_));
}

void* HostMenu::handle() { return native_; }

Menu HostMenu::Items() const {
  const HMENU menu = static_cast<HMENU>(native_);
  Menu items;
  const int count = ::GetMenuItemCount(menu);
  for (int pos = 0; pos < count; ++pos) {
    wchar_t text[512] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = static_cast<UINT>(sizeof text / sizeof text[0]);
    MenuItem item;
    if (::GetMenuItemInfoW(menu, static_cast<UINT>(pos), TRUE, &info)) {
      item.id = static_cast<int>(info.wID);
      item.separator = (info.fType & MFT_SEPARATOR) != 0;
      if (!item.separator) item.text = testsupport::Narrow(std::wstring(text, info.cch));
    } else {
      item.failRead = true;
    }
    items.push_back(item);
  }
  return items;
}

}  // namespace fakehost

#endif
