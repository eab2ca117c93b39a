/*
 * Checks the reader and quoting of REAPER project text, from the tokens of one line up to whole
 * trees. Most tests are tables in which each row pins down one rule of the format. Tree tests go
 * through Parsed, which gives either an indented listing or the error as one string, so a single
 * comparison covers both outcomes. Others check what callers depend on: an output left alone on
 * failure, text that lives as long as its tree, and fallbacks for unusable numbers. The last two
 * tests feed extreme nesting and random bytes.
 */
#include "rpp/rpp.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <random>
#include <string>
#include <vector>

namespace velm {
namespace {

using Tokens = std::vector<std::string>;

// A quote character opens a quoted token only at the token's start, so a"b stays as it is. The
// matching quote ends the token at once, which makes "a b"c two tokens, and a missing one lets the
// token run to the end of the line. Backslashes are ordinary characters.
TEST(RppTokenize, Lines) {
  const struct {
    const char* line;
    Tokens tokens;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"NAME Drums 1", {"NAME", "Drums", "1"}},
      {"  a\t\tb  ", {"a", "b"}},
      {"\"a b\"c", {"a b", "c"}},
      {"NAME \"Lead Vox\" x", {"NAME", "Lead Vox", "x"}},
      {"'say \"hi\"' `it's`", {"say \"hi\"", "it's"}},
      {"\"\" ''", {"", ""}},
      {"\"unterminated rest", {"unterminated rest"}},
      {"a\"b c'd", {"a\"b", "c'd"}},
      {"FILE \"C:\\Audio\\x.wav\"", {"FILE", "C:\\Audio\\x.wav"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RppTokenize(c.line), c.tokens) << c.line;
}

// The first quote character that the value does not contain is used, in the order double, single,
// backtick. A value with all three goes into backticks and loses its own, and tab, CR and LF
// become blanks. The text read back can therefore differ from the value, but it is always one
// token in these rows.
TEST(RppQuote, QuotesAndTokenisesBackToOneToken) {
  const struct {
    std::string value;
    std::string quoted;
    std::string readBack;
  } cases[] = {
      {"", "\"\"", ""},
      {"plain", "\"plain\"", "plain"},
      {"two words", "\"two words\"", "two words"},
      {"tab\tcr\rlf\n", "\"tab cr lf \"", "tab cr lf "},
      {"say \"hi\"", "'say \"hi\"'", "say \"hi\""},
      {"\"it's\"", "`\"it's\"`", "\"it's\""},
      {"\"it's\" `x`", "`\"it's\" x`", "\"it's\" x"},
  };
  for (const auto& c : cases) {
    const std::string quoted = RppQuote(c.value);
    EXPECT_EQ(quoted, c.quoted);
    EXPECT_EQ(RppTokenize(quoted), Tokens{c.readBack}) << quoted;
    // Tokens on both sides show that the closing quote ends the value where it should and swallows
    // nothing after it.
    EXPECT_EQ(RppTokenize("NAME " + quoted + " 7"), (Tokens{"NAME", c.readBack, "7"})) << quoted;
  }
}

// The tree as one text: names, flags and tokens, nesting by indentation.
void Dump(const RppNode& node, int depth, std::string& out) {
  // The raw text stands in brackets beside the tokens in braces, so a listing shows both what was
  // kept and how it was split. This recurses once per level and suits shallow trees only.
  out += std::string(depth, ' ') + (node.IsChunk() ? "<" : "") + "[" + std::string(node.Text()) + "]";
  for (size_t i = 0; i < node.TokenCount(); ++i) out += " {" + std::string(node.Token(i)) + "}";
  out += "\n";
  for (const auto& c : node.Children()) Dump(c, depth + 1, out);
}

std::string Parsed(const std::string& text) {
  RppTree tree;
  std::string error;
  if (!ParseRpp(text, tree, error)) return "error: " + error;
  std::string out;
  Dump(tree.Root(), 0, out);
  return out;
}

TEST(ParseRpp, BuildsTheTree) {
  const std::string plain =
      "<REAPER_PROJECT 0.1 \"7.0\"\n"
      "TEMPO 120 4 4\n"
      "<TRACK {ID}\n"
      "NAME \"Lead Vox\"\n"
      "<SOURCE WAVE\n"
      "FILE \"a b.wav\"\n"
      ">\n"
      "|  raw  data  \n"
      ">\n"
      ">";
  // Text() keeps the quotes that the tokens lose. The line starting with | is a single token with
  // its inner blanks intact, and only the blanks at its end are gone.
  const std::string expected =
      "<[REAPER_PROJECT 0.1 \"7.0\"] {REAPER_PROJECT} {0.1} {7.0}\n"
      " [TEMPO 120 4 4] {TEMPO} {120} {4} {4}\n"
      " <[TRACK {ID}] {TRACK} {{ID}}\n"
      "  [NAME \"Lead Vox\"] {NAME} {Lead Vox}\n"
      "  <[SOURCE WAVE] {SOURCE} {WAVE}\n"
      "   [FILE \"a b.wav\"] {FILE} {a b.wav}\n"
      "  [|  raw  data] {|  raw  data}\n";
  EXPECT_EQ(Parsed(plain), expected);

  // Byte-order mark, CR LF, indentation and blank lines change nothing.
  std::string decorated = "\xEF\xBB\xBF";
  size_t start = 0;
  // The last line has no line feed: eol then becomes plain.size() and start moves one past it,
  // which ends the loop after that line has been copied.
  while (start <= plain.size()) {
    size_t eol = plain.find('\n', start);
    if (eol == std::string::npos) eol = plain.size();
    decorated += "  \t" + plain.substr(start, eol - start) + " \t\r\n\r\n";
    start = eol + 1;
  }
  EXPECT_EQ(Parsed(decorated), expected);
}

// Balance is counted over the whole text, even where lines are dropped. In the first row the
// ignored <B still pairs with its own '>', while an extra '>' after a closed <A is an error.
TEST(ParseRpp, TopLevelAndUnclosedChunks) {
  const struct {
    const char* name;
    const char* text;
    const char* tree;
  } cases[] = {
      {"lines before and a second top chunk are dropped",
       "junk line\n<A\nx\n>\n<B\n>\n", "<[A] {A}\n [x] {x}\n"},
      {"chunk open at the end keeps its lines", "<A\n<B\ny 1\n", "<[A] {A}\n <[B] {B}\n  [y 1] {y} {1}\n"},
      {"a lone < is a nameless chunk", "<\nz\n>", "<[]\n [z] {z}\n"},
      {"> with text is an ordinary line", "<A\n>x\n> >\n>", "<[A] {A}\n [>x] {>x}\n [> >] {>} {>}\n"},
      {"no chunk at all", "TEMPO 120\n\n", "error: No REAPER project data found"},
      {"empty text", "", "error: No REAPER project data found"},
      {"one > too many", "<A\n>\n>\n", "error: Unbalanced '>' in the project"},
      {"> before anything", ">\n<A\n>", "error: Unbalanced '>' in the project"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.text), c.tree) << c.name;
}

// Both kinds of failure, a surplus '>' and a text without a chunk, follow a good parse, so the
// earlier tree must still be there afterwards.
TEST(ParseRpp, FailureLeavesTheOutputUnchanged) {
  RppTree tree;
  EXPECT_EQ(tree.Root().Name(), "");  // nothing parsed yet: an empty root
  EXPECT_TRUE(tree.Root().Children().empty());
  std::string error;
  ASSERT_TRUE(ParseRpp("<KEEP 1\n>", tree, error));
  EXPECT_FALSE(ParseRpp("<A\n>\n>", tree, error));
  EXPECT_EQ(error, "Unbalanced '>' in the project");
  EXPECT_FALSE(ParseRpp("x", tree, error));
  EXPECT_EQ(tree.Root().Name(), "KEEP");
  EXPECT_EQ(tree.Root().Token(1), "1");
}

TEST(RppTree, OwnsItsTextAndKeepsItWhenMoved) {
  RppTree moved;
  {
    // A string of these 12 characters is usually stored inside the string object, so moving it
    // puts the characters at a new address. Views into the old place would then be wrong, which a
    // long text on the heap would not reveal.
    std::string text = "<P\nN 'a b'\n>";  // short enough to live inside the string
    RppTree tree;
    std::string error;
    ASSERT_TRUE(ParseRpp(std::move(text), tree, error));
    text = "overwritten";
    moved = std::move(tree);
  }
  const RppTree copy = moved;
  // Clears the source of the copy, so a copy that still pointed into the text of moved would be
  // found out.
  moved = RppTree();
  EXPECT_EQ(copy.Root().Child("N")->Token(1), "a b");
}

TEST(RppNode, Accessors) {
  RppTree tree;
  std::string error;
  // END's empty token ends its line: number readers must not go on into the
  // next one.
  ASSERT_TRUE(ParseRpp("<P\nITEM a b c\n<ITEM\n>\nNUM 1.5e3 abc -0.25 12.9x \" 7\" -x 4294967297\n"
                       "ITEM z\nEND '\n5\n>",
                       tree, error));
  const RppNode& root = tree.Root();
  const RppNode* num = root.Child("NUM");
  ASSERT_NE(num, nullptr);
  EXPECT_EQ(root.Child("num"), nullptr);  // names are case-sensitive
  EXPECT_EQ(root.Child("MISSING"), nullptr);

  // Token 0 is the name NUM itself, so the values start at 1. The fallbacks 7.5 and -1 differ from
  // every number in the line, which tells a fallback from a value that was read. 4294967297 is
  // 2^32 + 1, so its low 32 bits are 1.
  const struct {
    size_t index;
    double num;  // default 7.5
    int integer;  // default -1
  } cases[] = {
      {1, 1500, 1},       // "1.5e3": the integer prefix is 1
      {2, 7.5, -1},       // "abc"
      {3, -0.25, 0},      // "-0.25"
      {4, 12.9, 12},      // "12.9x"
      {5, 7, 7},          // " 7": leading blank
      {6, 7.5, -1},       // "-x"
      {7, 4294967297.0, 1},  // truncated to 32 bits
      {8, 7.5, -1},       // out of range
      {100, 7.5, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(num->Num(c.index, 7.5), c.num) << c.index;
    EXPECT_EQ(num->Int(c.index, -1), c.integer) << c.index;
  }
  // With eight tokens, 0 to 7, index 8 is the first one out of range; it reads as empty text.
  EXPECT_EQ(num->Token(8), "");
  EXPECT_EQ(num->TokenCount(), 8u);
  EXPECT_EQ(root.Child("END")->Int(1, -1), -1);
  EXPECT_EQ(root.Child("END")->Num(1, -1), -1);

  // Lines and chunks of the same name come back together, in file order, and Child gives the first
  // of them.
  const std::vector<const RppNode*> items = root.Children("ITEM");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Token(3), "c");
  EXPECT_TRUE(items[1]->IsChunk());
  EXPECT_EQ(items[2]->Token(1), "z");
  EXPECT_EQ(root.Child("ITEM"), items[0]);
}

// Runs fn on a thread with a small stack, where recursion over a deep tree
// would overflow.
template <typename Fn>
void OnSmallStack(Fn fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<Fn*>(arg))();
    return nullptr;
  };
  // The thread works on fn through a pointer to this function's parameter, so the join below must
  // come before the return. It also makes results written by fn ready for the caller to read.
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &fn), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(ParseRpp, DeepNestingNeedsNoDeepStack) {
  constexpr int kDepth = 100000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<C\n";
  bool ok = false;
  int depth = 0;
  // The tree lives entirely inside the thread, so parsing, moving and freeing all run on 256 KiB.
  // Only ok and depth leave it and are checked after the join.
  OnSmallStack([&] {
    RppTree tree;
    std::string error;
    ok = ParseRpp(text, tree, error);
    // Goes down by a loop, as recursion here would itself overflow. The root is the first of the
    // 100000 chunks, so the innermost is 99999 steps below it.
    for (const RppNode* n = &tree.Root(); !n->Children().empty(); n = &*n->Children().begin()) ++depth;
    RppTree moved = std::move(tree);  // and freed here, still on the small stack
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(depth, kDepth - 1);
}

TEST(ParseRpp, RandomBytesNeverCrash) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(99);
  const std::string alphabet = "<>|\"'` \t\r\nAB1.\xEF\xBB\xBF";
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 400, '\0');
    // Even rounds use any byte; odd rounds draw from the characters that matter to the format, so
    // chunks, quotes and line ends turn up often.
    const bool anyByte = round % 2 == 0;
    for (char& c : text)
      c = anyByte ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    RppTree tree;
    std::string error;
    if (!ParseRpp(text, tree, error)) {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
}  // namespace velm
