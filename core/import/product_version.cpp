#include "import/product_version.h"

#include "aaf/model_ids.h"
#include "util/paths.h"

namespace velm {
namespace aafimport {

std::string ProductVersionText(const AafReader& reader, AafReader::Object ident,
                               const std::string& productName) {
  const std::string text = reader.String(ident, aaf::Identification::ProductVersionString);
  const std::string lower = ToLower(text);
  if (!text.empty() && lower != "unknown version" && lower != "unknown") return text;
  const AafReader::Prop* p = reader.Find(ident, aaf::Identification::ProductVersion);
  if (!p || p->data.size() < 8) return std::string();
  const auto& d = p->data;
  int parts[4];
  for (int i = 0; i < 4; ++i) parts[i] = d[size_t(2 * i)] | (d[size_t(2 * i + 1)] << 8);
  int count = 4;
  while (count > 2 && parts[count - 1] == 0) --count;
  std::string number;
  for (int i = 0; i < count; ++i) number += (i ? "." : "") + std::to_string(parts[i]);
  if (number == "0.0" || productName.find(number) != std::string::npos) number.clear();
  static const char* const kReleaseTypes[] = {"", "", "debug", "patched", "beta", "private build"};
  const std::string type = d.size() >= 9 && d[8] < 6 ? kReleaseTypes[d[8]] : "";
  if (type.empty()) return number;
  return number.empty() ? type : number + " " + type;
}

}  // namespace aafimport
}  // namespace velm
