// REAPER project text: tokenising, quoting, the chunk tree and the line sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

class RppChildren;
class RppTree;

// One RPP line or chunk, a view into the RppTree that holds it. For a chunk,
// tokens are those of its header line (the first being the chunk name) and
// children are its lines and sub-chunks in file order. A raw data line
// ('|...') has its whole text as a single token. Tokens are cut from the text
// when asked for; RPP quoting has no escapes, so a quoted token is the text
// between its quotes.
//
// The nodes of a tree lie in one array in file order, each chunk followed by
// its whole subtree, which is why a node cannot be copied out of its tree.
class RppNode {
 public:
  RppNode() = default;
  RppNode(const RppNode&) = delete;
  RppNode& operator=(const RppNode&) = delete;

  // The line without indentation, trailing blanks and, for a chunk, the '<'.
  std::string_view Text() const { return {text_, length_}; }
  bool IsChunk() const { return (extent_ & 1) != 0; }

  std::string_view Name() const { return Token(0); }
  // The token, or an empty text when the index is out of range.
  std::string_view Token(size_t index) const;
  size_t TokenCount() const;
  // The token read as a number; the default when missing or not a number.
  double Num(size_t index, double defaultValue) const;
  // The base-10 integer prefix of the token (strtol rules, truncated to 32
  // bits); the default when missing or no digit is read.
  int Int(size_t index, int defaultValue) const;
  // The first child (chunk or line) with this exact name, or null.
  const RppNode* Child(std::string_view name) const;
  // Every child with this exact name, in file order.
  std::vector<const RppNode*> Children(std::string_view name) const;
  // Every child, in file order.
  RppChildren Children() const;

 private:
  friend bool ParseRpp(std::string text, RppTree& out, std::string& error);
  friend class RppChildren;
  // Nodes of the subtree below this one (0 for a line).
  size_t SubtreeSize() const { return extent_ >> 1; }

  const char* text_ = nullptr;
  uint32_t length_ = 0;
  uint32_t extent_ = 0;  // subtree size << 1 | chunk flag
};

// The children of a node: the nodes of its subtree, stepping over each
// child's own subtree.
class RppChildren {
 public:
  class iterator {
   public:
    using value_type = RppNode;
    using reference = const RppNode&;
    using pointer = const RppNode*;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    explicit iterator(const RppNode* node) : node_(node) {}
    const RppNode& operator*() const { return *node_; }
    const RppNode* operator->() const { return node_; }
    iterator& operator++() {
      node_ = Next(node_);
      return *this;
    }
    bool operator==(const iterator& other) const { return node_ == other.node_; }
    bool operator!=(const iterator& other) const { return node_ != other.node_; }

   private:
    const RppNode* node_;
  };

  explicit RppChildren(const RppNode& parent)
      : begin_(&parent + 1), end_(&parent + 1 + parent.SubtreeSize()) {}
  iterator begin() const { return iterator(begin_); }
  iterator end() const { return iterator(end_); }
  bool empty() const { return begin_ == end_; }

 private:
  static const RppNode* Next(const RppNode* node) { return node + 1 + node->SubtreeSize(); }

  const RppNode* begin_;
  const RppNode* end_;
};

inline RppChildren RppNode::Children() const { return RppChildren(*this); }

// A parsed project: the text and its nodes, and the root chunk. Moving a tree
// keeps every node and token where it was.
class RppTree {
 public:
  // The first top-level chunk, or an empty line before any parse succeeded.
  const RppNode& Root() const;

 private:
  friend bool ParseRpp(std::string text, RppTree& out, std::string& error);
  struct Storage;
  std::shared_ptr<const Storage> storage_;
};

// Receives RPP lines, one at a time, in file order, without terminators.
class RppSink {
 public:
  virtual ~RppSink() = default;
  virtual void Line(const std::string& line) = 0;
};

// Parses a whole project text, which the tree keeps (pass it with std::move
// to spare a copy); on success out holds the first top-level chunk as its
// root. On failure out is unchanged and error holds the reason.
bool ParseRpp(std::string text, RppTree& out, std::string& error);

std::vector<std::string> RppTokenize(const std::string& line);

// The value as one quoted token ("..." or '...' or `...`).
std::string RppQuote(const std::string& value);

}  // namespace velm
