#include "common/Assertions.h"
#include "common/Path.h"

#include "common/OutputCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct TextCase
{
  std::string_view a;
  std::string_view b;
  std::string_view expected;
};

} // namespace

TEST(Path, AbsoluteMeansALeadingSlash)
{
  struct Case { std::string_view path; bool absolute; };
  const Case cases[] = {{"/", true}, {"/a", true}, {"a/b", false}, {"", false}, {"./a", false},
                        {"C:/x", false}, {"\\\\server\\share", false}};
  for (const Case& c : cases)
    EXPECT_EQ(Path::HasAbsoluteRoot(c.path), c.absolute) << c.path;
}

TEST(Path, SeparatorRunsCollapse)
{
  const TextCase normalized[] = {
    {"//a///b//", "", "/a/b"},
    {"/", "", "/"},
    {"a\\b", "", "a\\b"}, // a backslash is an ordinary character here
    {"", "", ""},
    {"rel//x/", "", "rel/x"},
  };
  for (const TextCase& c : normalized)
    EXPECT_EQ(Path::NormalizeSeparators(c.a), c.expected) << c.a;

  std::string dest = "/a/";
  EXPECT_FALSE(Path::AppendNormalized(dest, "//b"));
  EXPECT_EQ(dest, "/a/b");
  dest = "x";
  EXPECT_TRUE(Path::AppendNormalized(dest, "y//"));
  EXPECT_EQ(dest, "xy/");

  const TextCase joined[] = {
    {"/dir/", "/file.txt", "/dir/file.txt"},
    {"", "x", "/x"},
    {"/a", "", "/a"},
    {"/", "x", "/x"},
    {"/", "", "/"},
    {"a", "b//c/", "a/b/c"},
  };
  for (const TextCase& c : joined)
    EXPECT_EQ(Path::Join(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(Path, ComponentsSplitAndJoin)
{
  struct Case { std::string_view path; std::vector<std::string_view> parts; };
  const Case cases[] = {
    {"a/b//c/", {"a", "b", "c"}},
    {"/x/y", {"x", "y"}},
    {"/", {}},
    {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Path::SplitIntoParts(c.path), c.parts) << c.path;
  EXPECT_EQ(Path::JoinParts({"a", "b", "c"}), "a/b/c");

  const TextCase dots[] = {
    {"a/./b/../c", "", "a/c"},
    {"../x", "", "../x"},
    {".", "", "."},
    {"/a/b/../../c", "", "/c"},
    {"../../x", "", "../../x"}, // a ".." never cancels another ".."
    {"a/../..", "", ".."},
    {"/a/./b/", "", "/a/b"},
  };
  for (const TextCase& c : dots)
    EXPECT_EQ(Path::ResolveDotSegments(c.a), c.expected) << c.a;

  const TextCase relative[] = {
    {"/a/b/c", "/a/d", "../b/c"},
    {"/a/b", "/x", "../a/b"}, // the root is always shared
    {"/a/b", "/a/b", ""},
    {"/a/b/c", "/a/b/", "c"},
    {"/A/b", "/a", "../A/b"}, // case matters
    {"a//b", "/a", "a/b"},    // not absolute: the path's own components
    {"/a/b", "rel", "a/b"},
  };
  for (const TextCase& c : relative)
    EXPECT_EQ(Path::RelativeTo(c.a, c.b), c.expected) << c.a << " from " << c.b;
}

TEST(Path, NamesAndExtensions)
{
  struct Case { std::string_view path; std::string_view extension, directory, file_name, stem; };
  const Case cases[] = {
    {"/a/b/c.txt", "txt", "/a/b", "c.txt", "c"},
    {"f.tar.gz", "gz", "", "f.tar.gz", "f.tar"},
    {"/d.x/f", "x/f", "/d.x", "f", "f"}, // the last '.' anywhere counts for the extension
    {"/a/.bashrc", "bashrc", "/a", ".bashrc", ""},
    {"/a/", "", "/a", "", ""},
    {"/c", "", "", "c", "c"},
    {"noext", "", "", "noext", "noext"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Path::ExtensionOf(c.path), c.extension);
    EXPECT_EQ(Path::DirectoryPart(c.path), c.directory);
    EXPECT_EQ(Path::FileNamePart(c.path), c.file_name);
    EXPECT_EQ(Path::StemPart(c.path), c.stem);
  }

  const TextCase swapped[] = {
    {"/d/f.txt", "bin", "/d/f.bin"},
    {"/d/f", "bin", "/d/f"},     // nothing to swap, nothing added
    {"/d.x/f", "y", "/d.y"},     // cuts after the dot in the directory name
  };
  for (const TextCase& c : swapped)
    EXPECT_EQ(Path::SwapExtension(c.a, c.b), c.expected) << c.a;

  const TextCase renamed[] = {{"/a/b.txt", "c", "/a/c"}, {"b.txt", "c", "c"}, {"/a/", "c", "/a/c"}};
  for (const TextCase& c : renamed)
    EXPECT_EQ(Path::WithFileName(c.a, c.b), c.expected) << c.a;

  const TextCase inserted[] = {
    {"/a/b.txt", "sub", "/a/sub/b.txt"},
    {"b.txt", "sub", "sub/b.txt"},
    {"/a//b.txt", "", "/a/b.txt"},
    {"/a/", "sub", "/a/sub"},
    {"/x.txt", "d", "/d/x.txt"},
    {"a//b/c", "s//t", "a/b/s/t/c"},
  };
  for (const TextCase& c : inserted)
    EXPECT_EQ(Path::InsertDirectoryBeforeName(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(Path, FileNameCleaningReplacesWhatSomeFileSystemRefuses)
{
  struct Case { std::string_view name; bool replace_slashes; std::string_view cleaned; };
  const Case cases[] = {
    {"a:b?c.", false, "a_b_c_"},
    {"a/b\\c", false, "a/b\\c"},
    {"a/b\\c", true, "a_b_c"},
    {"\x01<x>|\"*\x1f", false, "__x_____"},
    {"caf\xC3\xA9.txt", false, "caf\xC3\xA9.txt"},
    {"bad\xFF", false, "bad\xEF\xBF\xBD"},
    {"", false, ""},
    {"..", false, "._"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Path::CleanFileName(c.name, c.replace_slashes), c.cleaned);
    std::string in_place(c.name);
    Path::CleanFileNameInPlace(in_place, c.replace_slashes);
    EXPECT_EQ(in_place, c.cleaned);
  }

  // A valid name is usable exactly when cleaning leaves it as it is.
  std::mt19937 rng(7);
  const char alphabet[] = "ab./\\:?*|<>\"\t. ";
  for (int i = 0; i < 5000; i++)
  {
    std::string name;
    for (int n = rng() % 6; n > 0; n--)
      name.push_back(alphabet[rng() % (sizeof(alphabet) - 1)]);
    const bool slashes_allowed = rng() % 2;
    ASSERT_EQ(Path::IsUsableFileName(name, slashes_allowed), Path::CleanFileName(name, !slashes_allowed) == name) << name;
  }
}

TEST(Path, PercentCodingAndFileUrls)
{
  const TextCase encoded[] = {
    {" ", "", "%20"},
    {"\xE9", "", "%e9"},
    {"AZaz09!'()*-._~", "", "AZaz09!'()*-._~"},
    {"a/b+c", "", "a%2fb%2bc"},
  };
  for (const TextCase& c : encoded)
    EXPECT_EQ(Path::PercentEncode(c.a), c.expected) << c.a;

  const TextCase decoded[] = {
    {"%41%2f", "", "A/"},
    {"a%", "", "a"},   // a '%' without two characters behind it ends the text
    {"a%4", "", "a"},
    {"a+b", "", "a+b"},
    {"%g1", "", "\x01"}, // a non-digit counts as 0
  };
  for (const TextCase& c : decoded)
    EXPECT_EQ(Path::PercentDecode(c.a), c.expected) << c.a;

  std::mt19937 rng(3);
  for (int i = 0; i < 1000; i++)
  {
    std::string bytes;
    for (int n = rng() % 10; n > 0; n--)
      bytes.push_back(static_cast<char>(rng()));
    ASSERT_EQ(Path::PercentDecode(Path::PercentEncode(bytes)), bytes);
  }

  const TextCase urls[] = {
    {"/home/my dir/my file", "", "file:///home/my%20dir/my%20file"},
    {"/my dir/x y", "", "file:///my%20dir/x%20y"}, // no drive: the first component is encoded too
    {"rel//a b/", "", "file:///rel/a%20b"},
  };
  for (const TextCase& c : urls)
    EXPECT_EQ(Path::CreateFileURL(c.a), c.expected) << c.a;

  const AssertionPolicy previous = SetAssertionPolicy([](const char*) { return AssertionChoice::Ignore; });
  std::string url;
  const std::string err = CaptureOutput([&] { url = Path::CreateFileURL("/"); }).err;
  SetAssertionPolicy(previous);
  EXPECT_EQ(url, "file://");
  EXPECT_NE(err.find("assertion failed in function Path::CreateFileURL: Trying to create a URL from an empty path."),
            std::string::npos);
}
