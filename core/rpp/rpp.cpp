#include "rpp/rpp.h"

#include "util/numbers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace velm {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Calls visit(begin, length) for each token of a line (the lexical rules of
// RPP lines), in order, until visit returns false.
template <typename Visit>
void ForEachToken(const char* line, size_t n, Visit visit) {
  size_t i = 0;
  while (i < n) {
    const char c = line[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    size_t begin, end, next;
    if (c == '"' || c == '\'' || c == '`') {
      // Quoted: up to the next same quote, or to the end of the line.
      const void* close = std::memchr(line + i + 1, c, n - i - 1);
      begin = i + 1;
      end = close ? static_cast<size_t>(static_cast<const char*>(close) - line) : n;
      next = close ? end + 1 : n;
    } else {
      begin = end = i;
      while (end < n && !IsBlank(line[end])) ++end;
      next = end;
    }
    if (!visit(begin, end - begin)) return;
    i = next;
  }
}

// The same for a node's text, where a raw data line is one token.
template <typename Visit>
void ForEachNodeToken(const char* text, size_t length, Visit visit) {
  if (length > 0 && text[0] == '|')
    visit(size_t{0}, length);
  else
    ForEachToken(text, length, visit);
}

// The token as a NUL-terminated text for the C number readers, which must not
// read on into the rest of the project.
class TerminatedToken {
 public:
  explicit TerminatedToken(std::string_view token) {
    if (token.size() < sizeof(small_)) {
      if (!token.empty()) std::memcpy(small_, token.data(), token.size());  // a missing one has no data
      small_[token.size()] = '\0';
    } else {
      large_.assign(token.data(), token.size());
    }
    text_ = token.size() < sizeof(small_) ? small_ : large_.c_str();
  }
  const char* c_str() const { return text_; }

 private:
  char small_[64];
  std::string large_;
  const char* text_;
};

const RppNode kEmptyNode;

}  // namespace

struct RppTree::Storage {
  std::string text;
  std::unique_ptr<RppNode[]> nodes;
  const RppNode* root = nullptr;
};

const RppNode& RppTree::Root() const { return storage_ ? *storage_->root : kEmptyNode; }

std::string_view RppNode::Token(size_t index) const {
  std::string_view found;
  ForEachNodeToken(text_, length_, [&](size_t begin, size_t length) {
    if (index-- > 0) return true;
    found = std::string_view(text_ + begin, length);
    return false;
  });
  return found;
}

size_t RppNode::TokenCount() const {
  size_t count = 0;
  ForEachNodeToken(text_, length_, [&](size_t, size_t) { return ++count, true; });
  return count;
}

// A missing token reads as an empty one, which is no number either.
double RppNode::Num(size_t index, double defaultValue) const {
  double v = defaultValue;
  return ParseDouble(TerminatedToken(Token(index)).c_str(), v) ? v : defaultValue;
}

int RppNode::Int(size_t index, int defaultValue) const {
  const TerminatedToken token(Token(index));
  const char* s = token.c_str();
  char* end = nullptr;
  int savedErrno = errno;
  long long v = std::strtoll(s, &end, 10);
  errno = savedErrno;
  if (end == s) return defaultValue;
  return static_cast<int>(static_cast<long>(v));
}

const RppNode* RppNode::Child(std::string_view name) const {
  for (const RppNode& c : Children())
    if (c.Name() == name) return &c;
  return nullptr;
}

std::vector<const RppNode*> RppNode::Children(std::string_view name) const {
  std::vector<const RppNode*> out;
  for (const RppNode& c : Children())
    if (c.Name() == name) out.push_back(&c);
  return out;
}

std::vector<std::string> RppTokenize(const std::string& line) {
  std::vector<std::string> tokens;
  ForEachToken(line.data(), line.size(), [&](size_t begin, size_t length) {
    tokens.emplace_back(line.data() + begin, length);
    return true;
  });
  return tokens;
}

std::string RppQuote(const std::string& value) {
  // A line break, CR LF included, becomes one space.
  std::string v;
  v.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
    v += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  if (v.find('"') == std::string::npos) return "\"" + v + "\"";
  if (v.find('\'') == std::string::npos) return "'" + v + "'";
  if (v.find('`') == std::string::npos) return "`" + v + "`";
  std::string stripped;
  for (char c : v)
    if (c != '`') stripped += c;
  return "`" + stripped + "`";
}

bool ParseRpp(std::string text, RppTree& out, std::string& error) {
  // Node sizes and subtree counts are 32-bit, which holds any text below 4 GiB
  // (every node takes at least two bytes of it).
  if (text.size() >= std::numeric_limits<uint32_t>::max()) {
    error = "The project is too large (4 GiB or more)";
    return false;
  }
  auto storage = std::make_shared<RppTree::Storage>();
  storage->text = std::move(text);
  const std::string& t = storage->text;
  // One node at most per line, so the array never moves once made.
  size_t lines = 1;
  for (const char* p = t.data(); (p = static_cast<const char*>(std::memchr(p, '\n', t.data() + t.size() - p))); ++p)
    ++lines;
  storage->nodes = std::make_unique<RppNode[]>(lines);
  RppNode* nodes = storage->nodes.get();
  size_t count = 0;

  // The chunks open at this point of the text, innermost last; a chunk's
  // subtree is known when it closes. The loop over lines keeps deep nesting
  // from exhausting the stack.
  std::vector<size_t> open;
  auto closeInnermost = [&] {
    const size_t chunk = open.back();
    open.pop_back();
    nodes[chunk].extent_ = static_cast<uint32_t>((count - chunk - 1) << 1 | 1);
  };

  const char* data = t.data();
  size_t pos = 0;
  if (t.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos <= t.size()) {
    const void* newline = std::memchr(data + pos, '\n', t.size() - pos);
    const size_t eol = newline ? static_cast<size_t>(static_cast<const char*>(newline) - data) : t.size();
    size_t b = pos, e = eol;
    pos = eol + 1;
    while (b < e && IsBlank(data[b])) ++b;
    while (e > b && (IsBlank(data[e - 1]) || data[e - 1] == '\r')) --e;
    if (b == e) {
      if (eol == t.size()) break;
      continue;
    }
    if (e - b == 1 && data[b] == '>') {
      if (open.empty()) {
        error = "Unbalanced '>' in the project";
        return false;
      }
      closeInnermost();
      continue;
    }
    RppNode& node = nodes[count];
    const bool isChunk = data[b] == '<';
    if (isChunk) {
      ++b;
      open.push_back(count);
    }
    node.text_ = data + b;
    node.length_ = static_cast<uint32_t>(e - b);
    node.extent_ = isChunk ? 1 : 0;
    ++count;
    if (eol == t.size()) break;
  }
  while (!open.empty()) closeInnermost();  // chunks left open end with the text
  for (size_t i = 0; i < count; i += 1 + nodes[i].SubtreeSize()) {
    if (nodes[i].IsChunk()) {
      storage->root = &nodes[i];
      out.storage_ = std::move(storage);
      return true;
    }
  }
  error = "No REAPER project data found";
  return false;
}

}  // namespace velm
