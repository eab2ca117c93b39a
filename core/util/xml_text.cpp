#include "util/xml_text.h"

namespace velm {

namespace {

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

}  // namespace

std::string XmlText(const pugi::xml_document& document, const char* indent, unsigned flags,
                    pugi::xml_encoding encoding) {
  StringWriter writer;
  document.save(writer, indent, flags, encoding);
  return std::move(writer.text);
}

}  // namespace velm
