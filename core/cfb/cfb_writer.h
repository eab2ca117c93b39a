// Writes a Microsoft compound file (structured storage), version 4 with
// 4096-byte sectors, from a tree of storages and streams built in memory.
// Stream content is either held as bytes or named as a byte range of another
// file, copied at write time through one reusable buffer so that large
// embedded media never sits in memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cfb/cfb_sink.h"

namespace velm {

class CfbWriter : public CfbSink {
 public:

  // One directory entry.
  struct Node {
    std::u16string name;          // at most 31 code units
    uint32_t type = 0;            // 1 storage, 2 stream, 5 root
    Clsid clsid{};                // storages; zero for streams
    int parent = -1;              // -1 for the root
    std::vector<int> children;    // in the order they were added
    std::vector<uint8_t> data;    // in-memory content; with a source, the bytes before it
    std::string sourcePath;       // file supplying the content; empty when data is used
    uint64_t sourceOffset = 0;    // start of the content in sourcePath
    uint64_t size = 0;            // stream size in bytes
    uint32_t startSector = 0xFFFFFFFEu;  // set by Write
    bool inMiniStream = false;           // set by Write
    uint32_t left = 0xFFFFFFFFu;         // sibling links, set by Write
    uint32_t right = 0xFFFFFFFFu;
    uint32_t child = 0xFFFFFFFFu;        // root of the children's tree
    bool red = false;                    // colour, set by Write
  };

  std::vector<Node> nodes;  // index 0 is the root entry
  Clsid headerClsid{};      // CLSID field of the file header
  // Told after each piece of file-backed content copied: bytes done and in
  // all (of the large file-backed streams). May be empty.
  std::function<void(uint64_t done, uint64_t total)> progress;

  CfbWriter();

  void SetHeaderClsid(const Clsid& clsid) override { headerClsid = clsid; }
  void SetRootClsid(const Clsid& clsid) override { nodes[0].clsid = clsid; }
  // Each returns the index of the new node. Names are cut to 31 code units.
  int AddStorage(int parent, const std::u16string& name, const Clsid& clsid) override;
  int AddStream(int parent, const std::u16string& name, std::vector<uint8_t> content) override;
  // The stream is prefix followed by length bytes of sourcePath from offset.
  int AddFileStream(int parent, const std::u16string& name, const std::string& sourcePath,
                    uint64_t offset, uint64_t length, std::vector<uint8_t> prefix = {}) override;

  // Writes the whole file to path. False with error set on failure.
  bool Write(const std::string& path, std::string& error);

  // Builds a balanced sibling tree over list[lo..hi] (sorted by name order),
  // colouring the nodes at redDepth red. Returns the tree's root or 0xFFFFFFFF.
  uint32_t BuildTree(const std::vector<int>& list, int lo, int hi, int depth, int redDepth);
};

}  // namespace velm
