// Writes a compound file (version 4, 4096-byte sectors) while its storages
// and streams are produced, with the same bytes CfbWriter writes for the same
// calls, without holding the tree or the streams' bytes in memory.
//
// The file is header, regular streams in creation order, mini stream, mini
// FAT, directory, FAT, DIFAT. Regular streams held in memory go to the output
// at once. The mini stream's content and the directory entries go to two
// unlinked spill files beside the output and are copied into place by
// Finish; the sibling links of an entry are kept (12 bytes an entry) and put
// into the entry during that copy. File-backed streams keep their place and
// are copied by the kernel in Finish, once the file's size is known and
// reserved. Memory: the links, the FAT and mini FAT, and the names of the
// children of storages not yet ended.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cfb/cfb_sink.h"

namespace velm {

class CfbStreamWriter : public CfbSink {
 public:
  CfbStreamWriter();
  ~CfbStreamWriter() override;  // removes the output unless Finish succeeded
  CfbStreamWriter(const CfbStreamWriter&) = delete;
  CfbStreamWriter& operator=(const CfbStreamWriter&) = delete;

  // Told after each piece of file-backed content copied: bytes done and in
  // all (of the large file-backed streams). May be empty.
  std::function<void(uint64_t done, uint64_t total)> progress;

  // Creates path and the spill files. False with error set.
  bool Open(const std::string& path, std::string& error);

  void SetHeaderClsid(const Clsid& clsid) override { headerClsid_ = clsid; }
  void SetRootClsid(const Clsid& clsid) override { rootClsid_ = clsid; }
  int AddStorage(int parent, const std::u16string& name, const Clsid& clsid) override;
  int AddStream(int parent, const std::u16string& name, std::vector<uint8_t> content) override;
  int AddFileStream(int parent, const std::u16string& name, const std::string& sourcePath,
                    uint64_t offset, uint64_t length, std::vector<uint8_t> prefix = {}) override;
  void EndStorage(int storage) override;

  // Ends every storage still open and completes the file. False with error
  // set (the first failure since Open); the output is removed then.
  bool Finish(std::string& error);

  // Removes the output: the producer gave up midway.
  void Abandon();

 private:
  class Output;  // a file written at chosen offsets through a buffer

  struct Links {
    uint32_t left, right, child;
  };
  struct Child {
    std::u16string name;
    uint32_t index;
  };
  struct Deferred {  // a large file-backed stream, copied by Finish
    std::string path;
    uint64_t offset, length;
    std::vector<uint8_t> prefix;
    uint32_t startSector;
  };

  uint32_t NewEntry(int parent, const std::u16string& name, uint32_t type, const Clsid& clsid,
                    uint32_t startSector, uint64_t size);
  uint32_t BuildTree(const std::vector<uint32_t>& sorted, int lo, int hi, int depth, int redDepth);
  void WriteMini(const uint8_t* data, size_t size);
  bool CopyDeferred(std::string& error);
  bool CopyDirectory(uint32_t rootStart);
  void Fail(const std::string& message);

  std::string path_;
  std::string error_;  // the first failure
  bool finished_ = false;
  bool removable_ = false;  // the output is a regular file: Abandon removes it
  std::unique_ptr<Output> out_;
  std::unique_ptr<Output> mini_;  // spill: mini stream content
  std::unique_ptr<Output> dir_;   // spill: directory entries, index order
  Clsid headerClsid_{}, rootClsid_{};
  std::deque<Links> links_;  // one per entry
  std::vector<bool> red_;
  std::unordered_map<uint32_t, std::vector<Child>> open_;  // storages not yet ended
  std::vector<uint32_t> fat_;
  std::deque<uint32_t> miniFat_;  // a deque: no copy of the whole table as it grows
  std::vector<Deferred> deferred_;
  uint64_t miniSize_ = 0;
};

}  // namespace velm
