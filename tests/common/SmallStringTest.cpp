#include "common/Assertions.h"
#include "common/SmallString.h"

#include "common/AddressSpaceCap.h"
#include "common/OutputCapture.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void AppendPrintf(SmallStringBase& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendPrintf(SmallStringBase& s, const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  s.append_printf_v(format, ap);
  va_end(ap);
}

void AssignPrintf(SmallStringBase& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AssignPrintf(SmallStringBase& s, const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  s.assign_printf_v(format, ap);
  va_end(ap);
}

} // namespace

TEST(SmallString, OutgrowingTheInlineArrayMovesToTheHeapAndDoublesCapacity)
{
  InlineSmallString<256> s;
  EXPECT_FALSE(s.on_heap());
  EXPECT_EQ(s.capacity(), 257u);

  const std::string long_text(300, 'x');
  s.append_std_string(long_text);
  ASSERT_TRUE(s.on_heap());
  EXPECT_EQ(s.as_view(), long_text);
  EXPECT_EQ(s.capacity(), 514u); // twice the inline capacity, which beats the 301 needed
  EXPECT_EQ(s.c_str()[s.length()], '\0');

  // Small appends stay in the same block until the doubled capacity is used up.
  const char* block = s.c_str();
  while (s.length() < 513)
    s.append_char('y');
  EXPECT_EQ(s.c_str(), block);
  s.append_char('z');
  EXPECT_EQ(s.length(), 514u);
  EXPECT_EQ(s.as_view().substr(0, 300), long_text);
  EXPECT_EQ(s.as_view().back(), 'z');
}

TEST(SmallString, EmptyAppendAndSelfAssignmentLeaveTheStringAlone)
{
  InlineSmallString<64> s("abc");
  const char* storage = s.c_str();
  s.append_view({});
  s.append_cstr("");
  s.assign_small(s);
  s = static_cast<const SmallStringBase&>(s);
  EXPECT_EQ(s.c_str(), storage);
  EXPECT_EQ(s.as_view(), "abc");

  // Copies take the text into their own storage.
  InlineSmallString<64> copy(s);
  EXPECT_NE(copy.c_str(), s.c_str());
  EXPECT_TRUE(copy.equals_small(s));
  InlineSmallString<256> other;
  other = s;
  EXPECT_TRUE(other.equals_view("abc"));
}

// A string's own text as the text to add: growing may move the text to a new block and free the
// old one, which must not be read afterwards. glibc's perturb byte fills freed blocks, so reading
// one shows; a small block taken after each step keeps the heap block from growing in place.
TEST(SmallString, AppendingItsOwnTextSurvivesTheMoveOfItsBlock)
{
  mallopt(M_PERTURB, 0xA5);
  std::vector<std::unique_ptr<char[]>> neighbours;
  struct Case
  {
    void (*append)(SmallStringBase& s);
    size_t (*appended_from)(size_t length); // where the appended text starts
  };
  const Case cases[] = {
    {[](SmallStringBase& s) { s.append_small(s); }, [](size_t) { return size_t{0}; }},
    {[](SmallStringBase& s) { s.append_view(s.as_view()); }, [](size_t) { return size_t{0}; }},
    {[](SmallStringBase& s) { s.append_cstr(s.c_str()); }, [](size_t) { return size_t{0}; }},
    {[](SmallStringBase& s) { s.append_view(s.as_view().substr(s.length() / 2)); }, [](size_t n) { return n / 2; }},
  };
  for (size_t i = 0; i < std::size(cases); i++)
  {
    SCOPED_TRACE(i);
    InlineSmallString<64> s("0123456789abcdef");
    std::string expected = s.c_str();
    int moves = 0;
    while (s.length() < 100000)
    {
      const char* block = s.c_str();
      cases[i].append(s);
      neighbours.emplace_back(new char[16]);
      expected += expected.substr(cases[i].appended_from(expected.size()));
      moves += s.c_str() != block;
      ASSERT_EQ(s.as_view(), expected);
    }
    EXPECT_GT(moves, 1);
  }
  mallopt(M_PERTURB, 0);
}

// The same for assigning a part of its own text, which must not be emptied before it is read.
TEST(SmallString, AssigningPartOfItsOwnTextKeepsThatPart)
{
  InlineSmallString<8> s;
  s.assign_view("  padded text on the heap  ");
  ASSERT_TRUE(s.on_heap());
  s.assign_view(s.as_view().substr(2, 23));
  EXPECT_EQ(s.as_view(), "padded text on the heap");
  s.assign_cstr(s.c_str() + 7);
  EXPECT_EQ(s.as_view(), "text on the heap");
  s.assign_chars(s.c_str(), 4);
  EXPECT_EQ(s.as_view(), "text");
  s.assign_view(s.as_view());
  EXPECT_EQ(s.as_view(), "text");
  AssignPrintf(s, "[%s|%s]", s.c_str(), s.c_str());
  EXPECT_EQ(s.as_view(), "[text|text]");
}

TEST(SmallString, EmptyStringViewAndComparisons)
{
  InlineSmallString<64> empty;
  EXPECT_EQ(empty.as_view().data(), nullptr);
  EXPECT_EQ(empty.as_view().size(), 0u);
  EXPECT_TRUE(empty.equals_cstr(""));
  EXPECT_FALSE(empty.equals_cstr("a"));

  InlineSmallString<64> s("key");
  struct Case { const char* other; bool equal; };
  const Case cases[] = {{"key", true}, {"ke", false}, {"keys", false}, {"kex", false}, {"", false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.other);
    EXPECT_EQ(s.equals_cstr(c.other), c.equal);
    EXPECT_EQ(s.equals_view(c.other), c.equal);
    EXPECT_EQ(s.equals_std_string(c.other), c.equal);
    EXPECT_EQ(s.equals_small(InlineSmallString<64>(c.other)), c.equal);
  }
}

TEST(SmallString, AssignEmptiesFirstAndOwnerWritesAreResynced)
{
  InlineSmallString<64> s("previous text");
  s.assign_chars("ab", 2);
  EXPECT_EQ(s.as_view(), "ab");
  s.assign_cstr("");
  EXPECT_TRUE(s.empty());
  s = std::string_view("a,b,,c");
  EXPECT_EQ(s.count_char(','), 3u);

  std::strcpy(s.data(), "written");
  EXPECT_EQ(s.resync_length(), 7u);
  EXPECT_EQ(s.as_view(), "written");
  s.make_empty();
  EXPECT_EQ(s.length(), 0u);
  EXPECT_EQ(s.c_str()[0], '\0');
}

TEST(SmallString, PrintfAppendsTheFullTextAroundTheStackBufferSize)
{
  // 1023 characters no longer fit the 1024-byte stack buffer with room to spare and take the
  // heap path; the text must come out whole at every length.
  for (int width : {1, 1022, 1023, 1024, 5000})
  {
    SCOPED_TRACE(width);
    InlineSmallString<256> s("<");
    AppendPrintf(s, "%0*d", width, 7);
    ASSERT_EQ(s.length(), static_cast<uint32_t>(width) + 1);
    EXPECT_EQ(s.as_view().back(), '7');
    EXPECT_EQ(s.count_char('0'), static_cast<uint32_t>(width - 1));
  }
  InlineSmallString<64> s("old");
  AppendPrintf(s, "%s", "");
  EXPECT_EQ(s.as_view(), "old");
  AppendPrintf(s, " %d%%", 5);
  EXPECT_EQ(s.as_view(), "old 5%");
}

TEST(SmallString, FailedGrowthKeepsTheOldTextAndReportsIt)
{
  const AssertionPolicy previous = SetAssertionPolicy([](const char*) { return AssertionChoice::Ignore; });
  InlineSmallString<64> inline_text("inline");
  InlineSmallString<64> heap_text(std::string(100, 'h'));
  ASSERT_TRUE(heap_text.on_heap());
  const uint32_t heap_capacity = heap_text.capacity();
  // A large source that is never read when the growth fails (the pages are not even touched).
  const size_t big_size = size_t{256} << 20;
  const std::unique_ptr<char[]> big(new char[big_size]);

  std::string err;
  {
    const AddressSpaceCap cap(size_t{64} << 20);
    err = CaptureOutput([&] {
      inline_text.reserve(1u << 30); // malloc fails
      heap_text.reserve(1u << 30);   // realloc fails: the old block must survive
      heap_text.append_view(std::string_view(big.get(), big_size));
    }).err;
  }
  SetAssertionPolicy(previous);

  EXPECT_EQ(inline_text.as_view(), "inline");
  EXPECT_FALSE(inline_text.on_heap());
  EXPECT_EQ(heap_text.as_view(), std::string(100, 'h'));
  EXPECT_EQ(heap_text.capacity(), heap_capacity);
  heap_text.append_char('!'); // the kept block is still in use
  EXPECT_EQ(heap_text.length(), 101u);

  const std::string line =
    "common/SmallString:" + err.substr(19, err.find(':', 19) - 19) +
    ": assertion failed in function SmallStringBase::reserve: Memory allocation failed.\n";
  EXPECT_EQ(err, line + line + line);
}
