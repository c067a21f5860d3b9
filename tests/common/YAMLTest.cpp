#include "common/YAML.h"

#include "common/Error.h"

#include "common/FileSystemFixture.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The tree in the form scripts/yaml-tree.py prints PyYAML's reading in.
std::string Quote(const std::string& text)
{
  std::string out = "\"";
  for (const char ch : text)
  {
    if (ch == '\\' || ch == '"' || static_cast<unsigned char>(ch) < 0x20)
    {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", static_cast<unsigned char>(ch));
      out += escaped;
    }
    else
    {
      out += ch;
    }
  }
  return out + "\"";
}

std::string Tree(const YAML::Node& node)
{
  std::string out;
  switch (node.Type())
  {
    case YAML::NodeType::Scalar:
      return Quote(node.Scalar());
    case YAML::NodeType::Sequence:
      for (const YAML::Node& item : node)
        out += (out.empty() ? "" : ", ") + Tree(item);
      return "[" + out + "]";
    case YAML::NodeType::Map:
      for (const auto& pair : node)
        out += (out.empty() ? "" : ", ") + Tree(pair.first) + ": " + Tree(pair.second);
      return "{" + out + "}";
    default:
      return "~";
  }
}

std::string ParsedTree(const std::string& text, bool resolve)
{
  Error error;
  const std::optional<YAML::Node> root = ParseYAMLFromString(text, "test.yaml", &error, resolve);
  return root ? Tree(*root) : "error: " + error.description;
}

class YAMLParsing : public FileSystemFixture
{
};

} // namespace

TEST_F(YAMLParsing, BuildsTheTreePyYAMLComposes)
{
  const char* const texts[] = {
    "name: vemux\nversion: 2\nlists:\n  - one\n  - [two, three]\n  - {four: 4}\nempty_list: []\nempty_map: {}\n",
    "{a: [1, 2, {b: c}], d: [], 'e': \"f\"}",
    "a:\n- 1\n- 2\nb:\n  - c\n  -\n    - d\n",
    "double: \"tab\\there\\nline \\u00e9 \\x41 \\\"q\\\" \\\\\"\nsingle: 'it''s'\nplain: one\n  two\n\n  three\n",
    "literal: |\n  line 1\n   line 2\n\nkeep: |+\n  kept\n\nstrip: >-\n  folded\n  text\n\n  para\n",
    "--- # comment\na: 1 # tail comment\n# whole line\nb: 2\n...\n",
    "a:\nb: ~\nc: null\nd: ''\ne: 'null'\nf: Null\ng: NULL\nh: \"~\"\n",
    "base: &b {x: 1, y: [2]}\nuse: *b\nlist: [&s one, *s, *s]\n",
    "a: 1\na: 2\nb: 3\na: 4\n",
    "hex: 0x1F\noct: 0o17\nfloat: 1e3\nneg: -0\nbig: 123456789012345678901234567890\nbool: yes\n",
    "name: \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\nemoji: \"\\U0001F600\"\n",
    "--- a\n--- [b]\n--- {c: d}\n",
    "a\n...\n# comment\n--- b\n",
    "",
    "# only a comment\n",
    "? [a, b]\n: value\n? {c: d}\n: other\n",
    ("SLUS-21234:\n  name: \"Game\"\n  region: \"NTSC-U\"\n  gsHWFixes:\n    mipmap: 1\n  patches:\n    default:\n"
     "      content: |-\n        patch=1,EE,001,word,0\n        patch=1,EE,002,word,1\n"),
    "a: !!str 123\nb: !custom x\nc: !!seq [1]\n",
    "url: http://x.y/z?q=1\ntime: 12:30:00\ncolon: 'a: b'\nhash: a#b\n",
  };

  std::string files;
  for (size_t i = 0; i < std::size(texts); i++)
  {
    const std::string name = "case" + std::to_string(i) + ".yaml";
    Write(name, texts[i]);
    files += " " + name;
  }
  const std::string reference = Run("/usr/bin/python3 " VEMUX_SOURCE_DIR "/scripts/yaml-tree.py" + files);

  size_t at = 0;
  for (const char* text : texts)
  {
    SCOPED_TRACE(text);
    const size_t end = reference.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "PyYAML gave no line for this text";
    EXPECT_EQ(ParsedTree(text, true), reference.substr(at, end - at));
    at = end + 1;
  }
}

TEST(YAMLParse, ResolvesReferencesAndMergeKeysOnlyWhenAsked)
{
  const std::string text = "base: &b {x: 1, y: 2}\n"
                           "ref: *b\n"
                           "derived:\n  <<: *b\n  y: 3\n"
                           "multi:\n  <<: [*b, {z: 4, x: 9}]\n  w: 0\n"
                           "quoted:\n  '<<': *b\n"
                           "scalar:\n  <<: text\n";
  EXPECT_EQ(ParsedTree(text, true),
            R"({"base": {"x": "1", "y": "2"}, "ref": {"x": "1", "y": "2"}, "derived": {"x": "1", "y": "3"}, )"
            R"("multi": {"x": "1", "y": "2", "z": "4", "w": "0"}, "quoted": {"<<": {"x": "1", "y": "2"}}, )"
            R"("scalar": {"<<": "text"}})");
  EXPECT_EQ(ParsedTree(text, false),
            R"({"base": {"x": "1", "y": "2"}, "ref": "*b", "derived": {"<<": "*b", "y": "3"}, )"
            R"("multi": {"<<": ["*b", {"z": "4", "x": "9"}], "w": "0"}, "quoted": {"<<": "*b"}, )"
            R"("scalar": {"<<": "text"}})");

  // A node that contains an alias to itself is a loop once resolved; unresolved it is plain text.
  EXPECT_EQ(ParsedTree("a: &x [1, *x]\n", false), R"({"a": ["1", "*x"]})");
  EXPECT_EQ(ParsedTree("a: &x [1, *x]\n", true),
            "error: test.yaml:1:11: ERROR: [parse] alias refers to a node that contains it");
}

TEST(YAMLParse, AliasesShareTheAnchoredNode)
{
  // Nine levels of nine aliases would be 9^9 scalars if each alias were copied.
  std::string text = "l0: &l0 [x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level < 9; level++)
  {
    const std::string prior = "*l" + std::to_string(level - 1);
    text += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [" + prior;
    for (int i = 1; i < 9; i++)
      text += ", " + prior;
    text += "]\n";
  }
  const std::optional<YAML::Node> root = ParseYAMLFromString(text, "laughs.yaml", nullptr, true);
  ASSERT_TRUE(root.has_value());
  const YAML::Node& tree = *root;
  EXPECT_TRUE(tree["l8"][0].is(tree["l7"]));
  EXPECT_TRUE(tree["l8"][8][8].is(tree["l6"]));
}

// Each "<<" may bring in every pair of a mapping that brought in others, so a chain of them
// grows with the square of its length: past a share of the text's size, the text is refused.
TEST(YAMLParse, RefusesMergeKeysThatBringInFarMoreThanTheTextHolds)
{
  std::string chain = "a0: &a0 {k0: v}\n";
  for (int i = 1; i < 2000; i++)
  {
    const std::string n = std::to_string(i), prior = std::to_string(i - 1);
    chain += "a" + n + ": &a" + n + " {<<: *a" + prior + ", k" + n + ": v}\n";
  }
  // Merging a long sequence of empty mappings brings in nothing, but walks the whole sequence.
  std::string empties = "s: &s [{}";
  for (int i = 1; i < 1000; i++)
    empties += ", {}";
  empties += "]\n";
  for (int i = 0; i < 5000; i++)
    empties += "m" + std::to_string(i) + ": {<<: *s}\n";

  for (const std::string& text : {chain, empties})
  {
    Error error;
    EXPECT_FALSE(ParseYAMLFromString(text, "merge.yaml", &error, true).has_value());
    EXPECT_EQ(error.description.rfind("merge.yaml:", 0), 0u) << error.description;
    EXPECT_NE(error.description.find("ERROR: [parse] merge keys bring in more entries than a text of this size may"),
              std::string::npos)
      << error.description;
    // Unresolved, "<<" is an ordinary key and nothing is brought in.
    EXPECT_TRUE(ParseYAMLFromString(text, "merge.yaml", nullptr, false).has_value());
  }

  // Defaults merged into every entry of a large file, as a database would use them, stay well
  // inside what the text may bring in.
  std::string defaults = "defaults: &d {a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, j: 10}\n";
  for (int i = 0; i < 3000; i++)
    defaults += "SLUS-" + std::to_string(10000 + i) + ":\n  <<: *d\n  name: Game " + std::to_string(i) + "\n  b: 0\n";
  const std::optional<YAML::Node> root = ParseYAMLFromString(defaults, "db.yaml", nullptr, true);
  ASSERT_TRUE(root.has_value());
  const YAML::Node& last = (*root)["SLUS-12999"];
  EXPECT_EQ(last.size(), 11u);
  EXPECT_EQ(last["j"].Scalar(), "10");
  EXPECT_EQ(last["b"].Scalar(), "0");
  EXPECT_EQ(last["name"].Scalar(), "Game 2999");
}

TEST(YAMLParse, DuplicateKeysAreKeptAndLookupFindsTheFirst)
{
  const std::optional<YAML::Node> root = ParseYAMLFromString("a: 1\nb: 2\na: 3\n", "", nullptr, false);
  ASSERT_TRUE(root.has_value());
  const YAML::Node& map = *root;
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map["a"].Scalar(), "1");
  EXPECT_FALSE(map["missing"].IsDefined());
}

// Syntax errors, unknown aliases and runaway nesting: an empty result, with the place and the
// reason in the error record, and nothing at all when no record is given.
TEST(YAMLParse, ReportsWhereAndWhyParsingFailed)
{
  struct Case
  {
    std::string text;
    const char* start;
  };
  const Case cases[] = {
    {"a: [1, 2\nb: 3\n", "game.yaml:2:2: ERROR: [parse] "},
    {"a: *nope\n", "game.yaml:1:4: ERROR: [parse] "},
    {"a: b: c\n", "game.yaml:1:5: ERROR: [parse] "},
    {"a: 1\n b: 2\n", "game.yaml:2:3: ERROR: [parse] "},
    {"- a\nb: c\n", "game.yaml:2:1: ERROR: [parse] a second document must start with \"---\""},
    {"a\n...\nb\n", "game.yaml:3:1: ERROR: [parse] a second document must start with \"---\""},
    {"{a: 1", "game.yaml:"},
    {"a: 'x' y\n", "game.yaml:"},
    {std::string(5000, '['), "game.yaml:"},
    {"a: &x {b: *x}\n", "game.yaml:1:11: ERROR: [parse] alias refers to a node that contains it"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text.substr(0, 40));
    Error error;
    const std::optional<YAML::Node> root = ParseYAMLFromString(c.text, "game.yaml", &error, true);
    EXPECT_FALSE(root.has_value());
    EXPECT_EQ(error.description.rfind(c.start, 0), 0u) << error.description;
    EXPECT_NE(error.description.find("ERROR: [parse] "), std::string::npos) << error.description;
    EXPECT_FALSE(ParseYAMLFromString(c.text, "game.yaml", nullptr, true).has_value());
  }
}

TEST(YAMLParse, SurvivesEveryCutAndEveryDamagedByte)
{
  const std::string text = "SLUS-21234:\n  name: \"Game \\u00e9\"\n  list: [1, {a: &x b}, *x]\n  merge:\n"
                           "    <<: {k: v}\n    q: 'it''s'\n  block: |\n    text\n  ? complex\n  : ~\n";
  ASSERT_TRUE(ParseYAMLFromString(text, "", nullptr, true).has_value());
  for (size_t length = 0; length < text.size(); length++)
  {
    for (const bool resolve : {false, true})
      ParseYAMLFromString(text.substr(0, length), "", nullptr, resolve);
  }
  for (size_t at = 0; at < text.size(); at++)
  {
    for (const char replacement : {'\0', '\xFF', '[', '&', '*', ':', '"', '\t'})
    {
      std::string damaged = text;
      damaged[at] = replacement;
      ParseYAMLFromString(damaged, "", nullptr, true);
    }
  }
}
