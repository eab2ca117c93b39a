// A fresh, unpredictable file name in a shared folder, created empty and owned
// by this process before anyone is asked to write to it.
#pragma once

#include <string>

namespace rext {

// Creates "<prefix><process id>-<random><suffix>" in folder, exclusively (an
// existing file or link of that name is never reused). Returns its path, or
// an empty text when it could not be created; pathTried then holds the name.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix,
                             const std::string& suffix, std::string& pathTried);

}  // namespace rext
