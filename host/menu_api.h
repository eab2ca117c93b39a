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

}  // namespace rext
