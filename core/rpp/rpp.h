// REAPER project text: tokenising, quoting, the chunk tree and the line sink.
#pragma once

#include <string>
#include <vector>

namespace velm {

// One RPP line or chunk. For a chunk, tokens are those of its header line (the
// first being the chunk name) and children are its lines and sub-chunks in
// file order. A raw data line ('|...') has its whole text as a single token.
struct RppNode {
  std::vector<std::string> tokens;
  std::string text;
  std::vector<RppNode> children;
  bool isChunk = false;

  RppNode() = default;
  RppNode(const RppNode&) = default;
  RppNode(RppNode&&) noexcept = default;
  RppNode& operator=(const RppNode&) = default;
  RppNode& operator=(RppNode&&) noexcept = default;
  // Frees the subtree without recursion, so any nesting depth is safe.
  ~RppNode() {
    if (!children.empty()) FreeChildren();
  }

  const std::string& Name() const { return Token(0); }
  // The token, or a shared empty text when the index is out of range.
  const std::string& Token(size_t index) const;
  // The token read as a number; the default when missing or not a number.
  double Num(size_t index, double defaultValue) const;
  // The base-10 integer prefix of the token (strtol rules, truncated to 32
  // bits); the default when missing or no digit is read.
  int Int(size_t index, int defaultValue) const;
  // The first child (chunk or line) with this exact name, or null.
  const RppNode* Child(const std::string& name) const;
  // Every child with this exact name, in file order.
  std::vector<const RppNode*> Children(const std::string& name) const;

 private:
  void FreeChildren();
};

// Receives RPP lines, one at a time, in file order, without terminators.
class RppSink {
 public:
  virtual ~RppSink() = default;
  virtual void Line(const std::string& line) = 0;
};

// Parses a whole project text; on success out holds the first top-level chunk.
// On failure out is unchanged and error holds the reason.
bool ParseRpp(const std::string& text, RppNode& out, std::string& error);

std::vector<std::string> RppTokenize(const std::string& line);

// The value as one quoted token ("..." or '...' or `...`).
std::string RppQuote(const std::string& value);

}  // namespace velm
