#include "rpp/rpp.h"

#include "util/numbers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velm {

namespace {

const std::string kEmpty;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct TokenSpan {
  size_t begin;
  size_t length;
};

// Cuts a line into token spans (the lexical rules of RPP lines); spans is
// cleared first so one buffer can serve every line of a project.
void SplitTokens(const char* line, size_t n, std::vector<TokenSpan>& spans) {
  spans.clear();
  size_t i = 0;
  while (i < n) {
    const char c = line[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      // Quoted: up to the next same quote, or to the end of the line.
      const void* close = std::memchr(line + i + 1, c, n - i - 1);
      const size_t end = close ? static_cast<size_t>(static_cast<const char*>(close) - line) : n;
      spans.push_back({i + 1, end - i - 1});
      i = close ? end + 1 : n;
      continue;
    }
    size_t end = i;
    while (end < n && !IsBlank(line[end])) ++end;
    spans.push_back({i, end - i});
    i = end;
  }
}

}  // namespace

void RppNode::FreeChildren() {
  // Detach each level's child lists before the level is freed, so every
  // destructor below finds no children and no call recurses.
  std::vector<std::vector<RppNode>> pending;
  pending.push_back(std::move(children));
  while (!pending.empty()) {
    std::vector<RppNode> level = std::move(pending.back());
    pending.pop_back();
    for (auto& c : level)
      if (!c.children.empty()) pending.push_back(std::move(c.children));
  }
}

const std::string& RppNode::Token(size_t index) const {
  return index < tokens.size() ? tokens[index] : kEmpty;
}

double RppNode::Num(size_t index, double defaultValue) const {
  if (index >= tokens.size()) return defaultValue;
  double v = defaultValue;
  return ParseDouble(tokens[index].c_str(), v) ? v : defaultValue;
}

int RppNode::Int(size_t index, int defaultValue) const {
  if (index >= tokens.size()) return defaultValue;
  const char* s = tokens[index].c_str();
  char* end = nullptr;
  int savedErrno = errno;
  long long v = std::strtoll(s, &end, 10);
  errno = savedErrno;
  if (end == s) return defaultValue;
  return static_cast<int>(static_cast<long>(v));
}

const RppNode* RppNode::Child(const std::string& name) const {
  for (const auto& c : children)
    if (c.Name() == name) return &c;
  return nullptr;
}

std::vector<const RppNode*> RppNode::Children(const std::string& name) const {
  std::vector<const RppNode*> out;
  for (const auto& c : children)
    if (c.Name() == name) out.push_back(&c);
  return out;
}

std::vector<std::string> RppTokenize(const std::string& line) {
  std::vector<TokenSpan> spans;
  SplitTokens(line.data(), line.size(), spans);
  std::vector<std::string> tokens;
  tokens.reserve(spans.size());
  for (const auto& t : spans) tokens.emplace_back(line.data() + t.begin, t.length);
  return tokens;
}

std::string RppQuote(const std::string& value) {
  std::string v = value;
  for (char& c : v)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  if (v.find('"') == std::string::npos) return "\"" + v + "\"";
  if (v.find('\'') == std::string::npos) return "'" + v + "'";
  if (v.find('`') == std::string::npos) return "`" + v + "`";
  std::string stripped;
  for (char c : v)
    if (c != '`') stripped += c;
  return "`" + stripped + "`";
}

bool ParseRpp(const std::string& text, RppNode& out, std::string& error) {
  // levels[d] collects the children of the chunk open at depth d (levels[0]
  // the top level); that chunk is the last node of levels[d - 1]. A chunk
  // gets its children in one exactly sized move when it closes, and the
  // buffers are reused, which saves most allocations. The loop over this path
  // keeps deep nesting from exhausting the stack.
  std::vector<std::vector<RppNode>> levels(1);
  size_t depth = 0;
  auto closeInnermost = [&] {
    std::vector<RppNode>& kids = levels[depth];
    std::vector<RppNode>& owner = levels[depth - 1].back().children;
    owner.reserve(kids.size());
    for (auto& k : kids) owner.push_back(std::move(k));
    kids.clear();
    --depth;
  };

  std::vector<TokenSpan> spans;
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    size_t b = pos, e = eol;
    pos = eol + 1;
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && (IsBlank(text[e - 1]) || text[e - 1] == '\r')) --e;
    if (b == e) {
      if (eol == text.size()) break;
      continue;
    }
    if (e - b == 1 && text[b] == '>') {
      if (depth == 0) {
        error = "Unbalanced '>' in the project";
        return false;
      }
      closeInnermost();
      continue;
    }
    RppNode& node = levels[depth].emplace_back();
    node.isChunk = text[b] == '<';
    if (node.isChunk) ++b;
    node.text = std::string(text.data() + b, e - b);
    if (b < e && text[b] == '|') {
      node.tokens.push_back(node.text);
    } else {
      SplitTokens(text.data() + b, e - b, spans);
      node.tokens.reserve(spans.size());
      for (const auto& t : spans) node.tokens.emplace_back(text.data() + b + t.begin, t.length);
    }
    if (node.isChunk && ++depth == levels.size()) levels.emplace_back();
    if (eol == text.size()) break;
  }
  while (depth > 0) closeInnermost();  // chunks left open end with the text
  for (auto& child : levels[0]) {
    if (child.isChunk) {
      out = std::move(child);
      return true;
    }
  }
  error = "No REAPER project data found";
  return false;
}

}  // namespace velm
