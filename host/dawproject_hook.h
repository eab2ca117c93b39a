// The project-import handler for DAWproject archives, registered next to the
// AAF one: the archive's project and embedded audio become a REAPER project.
#pragma once

#include "reaper_api.h"

namespace rext {

bool WantDawProjectFile(const char* fileName);
const char* EnumDawProjectExtensions(int index, const char** description);
int LoadDawProject(const char* fileName, ProjectStateContext* context);

// Registers the handler; false when the host refused it (the AAF handler and
// the actions do not depend on it).
bool RegisterDawProjectHandler();
void UnregisterDawProjectHandler();

}  // namespace rext
