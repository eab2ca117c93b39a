// Text rules for media file names and locations found in AAF files.
#pragma once

#include <string>

namespace velm {
namespace aafimport {

// Local path for a locator URL: file:// URLs are percent-decoded, a drive
// letter loses its leading slash, a host name becomes a //host/ network path;
// anything that is not a file:// URL is returned unchanged.
std::string UrlToPath(const std::string& url);

// A media name made safe as a file name on every system (SafeFileName);
// "audio" when nothing is left.
std::string SanitiseMediaName(const std::string& name);

// The name without a final extension of one to three characters (a leading
// dot does not start an extension).
std::string StripShortExtension(const std::string& name);

}  // namespace aafimport
}  // namespace velm
