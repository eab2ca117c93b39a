// Bytes -> CfbReader::Open -> every entry looked up by name and every stream
// read whole and by ranges.
#include <algorithm>
#include <string>
#include <vector>

#include "cfb/cfb_reader.h"
#include "fuzz_support.h"
#include "util/paths.h"

namespace velm_fuzz {

int FuzzCfbRead(const uint8_t* data, size_t size) {
  const std::string path = velm::JoinPath(ScratchFolder("cfb"), "in.cfb");
  if (!WriteBytes(path, data, size)) return 0;
  velm::CfbReader reader;
  std::string error;
  if (!reader.Open(path, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < reader.EntryCount(); ++i) {
    const velm::CfbReader::Entry entry = reader.GetEntry(int(i));
    for (uint32_t child : reader.Children(int(i))) {
      if (child >= reader.EntryCount()) __builtin_trap();
      reader.Child(int(i), reader.GetEntry(int(child)).name);
    }
    if (entry.type != 2) continue;
    if (reader.ReadStream(int(i), bytes) && bytes.size() != entry.size) __builtin_trap();
    // Ranges at the start, across the middle and past the end.
    const uint64_t n = entry.size;
    uint8_t buf[300];
    reader.ReadStreamRange(int(i), 0, size_t(std::min<uint64_t>(n, sizeof buf)), buf);
    reader.ReadStreamRange(int(i), n / 2, size_t(std::min<uint64_t>(n - n / 2, 100)), buf);
    reader.ReadStreamRange(int(i), n, 1, buf);
    reader.ReadStreamRange(int(i), UINT64_MAX - 1, 2, buf);
  }
  reader.Child(0, std::string("Header"));
  reader.Child(int(reader.EntryCount()), std::string("x"));
  reader.Child(-1, std::string("x"));
  return 0;
}

}  // namespace velm_fuzz
