#pragma once

#include <string>

#include <pugixml.hpp>

namespace velm {

// The document as text. Goes through pugixml's xml_writer rather than a
// std::ostream, so that no standard-library type crosses pugixml's interface:
// the system's pugixml may be built against another C++ library than ours.
std::string XmlText(const pugi::xml_document& document, const char* indent = "\t",
                    unsigned flags = pugi::format_default,
                    pugi::xml_encoding encoding = pugi::encoding_auto);

}  // namespace velm
