#include "rpp/rpp.h"

#include "util/numbers.h"

#include <cerrno>
#include <cstdlib>

namespace velm {

namespace {

const std::string kEmpty;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

RppNode::~RppNode() {
  std::vector<RppNode> pending = std::move(children);
  while (!pending.empty()) {
    RppNode node = std::move(pending.back());
    pending.pop_back();
    for (auto& c : node.children) pending.push_back(std::move(c));
    node.children.clear();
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
  std::vector<std::string> tokens;
  size_t i = 0, n = line.size();
  while (i < n) {
    char c = line[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      size_t close = line.find(c, i + 1);
      if (close == std::string::npos) {
        tokens.push_back(line.substr(i + 1));
        break;
      }
      tokens.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    size_t end = i;
    while (end < n && !IsBlank(line[end])) ++end;
    tokens.push_back(line.substr(i, end - i));
    i = end;
  }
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
  RppNode document;
  // Open chunks as a path of child indexes from the document node; iterating
  // keeps deep nesting from exhausting the stack.
  std::vector<RppNode*> open{&document};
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
      if (open.size() == 1) {
        error = "Unbalanced '>' in the project";
        return false;
      }
      open.pop_back();
      continue;
    }
    RppNode node;
    node.isChunk = text[b] == '<';
    node.text = text.substr(node.isChunk ? b + 1 : b, e - (node.isChunk ? b + 1 : b));
    if (!node.text.empty() && node.text[0] == '|')
      node.tokens.push_back(node.text);
    else
      node.tokens = RppTokenize(node.text);
    RppNode* parent = open.back();
    parent->children.push_back(std::move(node));
    // Pointers into a parent's children stay valid: only the innermost open
    // chunk ever grows, and it is the last element of the path.
    if (parent->children.back().isChunk) open.push_back(&parent->children.back());
    if (eol == text.size()) break;
  }
  for (auto& child : document.children) {
    if (child.isChunk) {
      out = std::move(child);
      return true;
    }
  }
  error = "No REAPER project data found";
  return false;
}

}  // namespace velm
