// Bytes -> CfbReader::Open -> every entry looked up by name and every stream
// read whole and by ranges. A failed open says why; children are entries;
// a stream read whole has its size, and a range read agrees with it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cfb/cfb_reader.h"
#include "fuzz_support.h"
#include "util/paths.h"

namespace velm_fuzz {

int FuzzCfbRead(const uint8_t* data, size_t size) {
  static const char* const kTarget = "cfb_read";
  const std::string path = velm::JoinPath(ScratchFolder("cfb"), "in.cfb");
  if (!WriteBytes(path, data, size)) return 0;
  velm::CfbReader reader;
  std::string error;
  if (!reader.Open(path, error)) {
    if (error.empty()) return Broken(kTarget, "a failed open gives no error");
    return 0;
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < reader.EntryCount(); ++i) {
    const velm::CfbReader::Entry entry = reader.GetEntry(int(i));
    for (uint32_t child : reader.Children(int(i))) {
      if (child >= reader.EntryCount()) return Broken(kTarget, "a child is no entry");
      reader.Child(int(i), reader.GetEntry(int(child)).name);
    }
    if (entry.type != 2) continue;
    const bool whole = reader.ReadStream(int(i), bytes);
    if (whole && bytes.size() != entry.size) return Broken(kTarget, "a stream read whole has another size");
    // Ranges at the start, across the middle and past the end.
    const uint64_t n = entry.size;
    uint8_t buf[300];
    const size_t head = size_t(std::min<uint64_t>(n, sizeof buf));
    if (reader.ReadStreamRange(int(i), 0, head, buf) && whole &&
        (head > 0 && std::memcmp(buf, bytes.data(), head) != 0))
      return Broken(kTarget, "the first bytes differ from the whole stream's");
    const size_t middle = size_t(std::min<uint64_t>(n - n / 2, 100));
    if (reader.ReadStreamRange(int(i), n / 2, middle, buf) && whole &&
        (middle > 0 && std::memcmp(buf, bytes.data() + n / 2, middle) != 0))
      return Broken(kTarget, "a middle range differs from the whole stream's");
    if (reader.ReadStreamRange(int(i), n, 1, buf)) return Broken(kTarget, "a range past the end was read");
    if (reader.ReadStreamRange(int(i), UINT64_MAX - 1, 2, buf))
      return Broken(kTarget, "a range beyond 2^64 was read");
  }
  reader.Child(0, std::string("Header"));
  reader.Child(int(reader.EntryCount()), std::string("x"));
  reader.Child(-1, std::string("x"));
  return 0;
}

}  // namespace velm_fuzz
