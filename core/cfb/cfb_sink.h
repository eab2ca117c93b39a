// What a producer of storages and streams sees of a compound file being
// built: the in-memory tree (CfbWriter) and the writer that puts the file on
// disk as it is produced (CfbStreamWriter) both take it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velm {

class CfbSink {
 public:
  using Clsid = std::array<uint8_t, 16>;

  virtual ~CfbSink() = default;

  virtual void SetHeaderClsid(const Clsid& clsid) = 0;  // CLSID field of the file header
  virtual void SetRootClsid(const Clsid& clsid) = 0;

  // Each returns the index of the new entry (creation order; the root is 0).
  // Names are cut to 31 code units.
  virtual int AddStorage(int parent, const std::u16string& name, const Clsid& clsid) = 0;
  virtual int AddStream(int parent, const std::u16string& name, std::vector<uint8_t> content) = 0;
  // The stream is prefix followed by length bytes of sourcePath from offset.
  virtual int AddFileStream(int parent, const std::u16string& name, const std::string& sourcePath,
                            uint64_t offset, uint64_t length, std::vector<uint8_t> prefix = {}) = 0;

  // Says that storage gets no more children, so that a writer that streams
  // can settle their directory entries and forget their names.
  virtual void EndStorage(int storage) { (void)storage; }
};

}  // namespace velm
