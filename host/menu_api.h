// The four menu calls the File-menu entries need. On Windows they are the
// system's own; elsewhere they come from the host's SWELL layer, bound when
// the host calls SWELL_dllMain.
#pragma once

#include <string>

namespace rext {

int MenuItemCount(void* menu);
int MenuItemId(void* menu, int pos);
// Reads the type and text of the item at pos; false when the read failed.
bool ReadMenuItem(void* menu, int pos, bool& isSeparator, std::string& text);
void InsertMenuText(void* menu, int pos, int id, const char* text);

#ifndef _WIN32
// Binds the four calls from SWELL's function getter; a call it lacks becomes
// a stand-in that does nothing.
void BindSwellMenuCalls(void* (*getFunc)(const char*));
#endif

#ifdef __APPLE__
// SWELL's function getter, asked of the application delegate; null when the
// application has none or it answers the wrong version.
using SwellGetter = void* (*)(const char*);
SwellGetter SwellGetterFromApplication();
#endif

}  // namespace rext
