#include "syb/util.h"

#include "common/OutputCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Report
{
  std::string message;
  int level;
};
std::vector<Report> reports;

void record_report(const syb::Failure& failure, syb::ReportLevel level)
{
  reports.push_back({failure.message, level});
}

// Leaves the process-wide callback slot empty whatever the test did.
struct CallbackSlot
{
  ~CallbackSlot() { syb::set_error_callback(nullptr); }
};

} // namespace

TEST(SybErrors, MessagesAreCutAndFormattingFailuresSayWhy)
{
  const std::string long_text(5000, 'x');
  const std::unique_ptr<syb::Failure> cut = syb::build_error("syb/elf.cpp", 7, "%s", long_text.c_str());
  EXPECT_EQ(cut->message, long_text.substr(0, 4095));
  EXPECT_STREQ(cut->source_file, "syb/elf.cpp");
  EXPECT_EQ(cut->source_line, 7);

  // A wide character the C locale cannot write makes the formatter report an error.
  const wchar_t unwritable[] = {0x3042, 0};
  EXPECT_EQ(syb::build_error("syb/elf.cpp", 8, "%ls", unwritable)->message, "Failed to generate error message.");

  EXPECT_EQ(syb::build_error("f", 1, "Section %d of %s.", 3, "a.elf")->message, "Section 3 of a.elf.");
}

TEST(SybErrors, ReportsGoToTheCallbackOrToTheErrorStream)
{
  const CallbackSlot restore;
  const std::string long_text(5000, 'x');
  struct Case
  {
    const char* what;
    void (*print)(const syb::Failure&);
    bool with_callback;
    std::string message;
    std::string expected_stderr;
    int expected_level; // -1: no report to the callback
  };
  const Case cases[] = {
    {"error, no callback", syb::print_error_line, false, "Unknown file type.",
     "[syb/symbol_file.cpp:32] error: Unknown file type.\n", -1},
    {"warning, no callback", syb::print_warning_line, false, "Unknown file type.",
     "[syb/symbol_file.cpp:32] warning: Unknown file type.\n", -1},
    {"long error, no callback", syb::print_error_line, false, long_text,
     "[syb/symbol_file.cpp:32] error: " + long_text.substr(0, 4095) + "\n", -1},
    {"error to the callback", syb::print_error_line, true, "Unknown file type.", "", syb::REPORT_LEVEL_ERROR},
    {"warning to the callback", syb::print_warning_line, true, "Unknown file type.", "", syb::REPORT_LEVEL_WARNING},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    reports.clear();
    syb::set_error_callback(c.with_callback ? record_report : nullptr);
    const std::unique_ptr<syb::Failure> failure =
      syb::build_error("syb/symbol_file.cpp", 32, "%s", c.message.c_str());
    const CapturedOutput output = CaptureOutput([&] { c.print(*failure); });
    EXPECT_EQ(output.err, c.expected_stderr);
    EXPECT_EQ(output.out, "");
    if (c.expected_level < 0)
    {
      EXPECT_TRUE(reports.empty());
    }
    else
    {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].level, c.expected_level);
      EXPECT_EQ(reports[0].message, c.message);
    }
  }
}

namespace {

syb::Outcome<int> parse_digit(char c)
{
  if (c < '0' || c > '9')
    return SYB_FAILURE("Not a digit: '%c'.", c);
  return c - '0';
}

// Passes a failure of another value type on unchanged.
syb::Outcome<std::string> twice(char c)
{
  syb::Outcome<int> digit = parse_digit(c);
  if (!digit.success())
    return digit;
  return std::to_string(*digit * 2);
}

syb::Outcome<void> check(char c)
{
  syb::Outcome<std::string> text = twice(c);
  if (!text.success())
    return text;
  return {};
}

} // namespace

TEST(SybOutcome, CarriesTheValueOrTheFailureWithItsOrigin)
{
  const syb::Outcome<std::string> good = twice('4');
  ASSERT_TRUE(good.success());
  EXPECT_EQ(*good, "8");
  EXPECT_EQ(good->size(), 1u);

  const syb::Outcome<void> bad = check('x');
  ASSERT_FALSE(bad.success());
  EXPECT_EQ(bad.failure().message, "Not a digit: 'x'.");
  EXPECT_STREQ(bad.failure().source_file, __FILE__);
  EXPECT_GT(bad.failure().source_line, 0);
  EXPECT_TRUE(check('1').success());
}

TEST(SybOutcomeDeathTest, MisuseReportsTheConditionAndAborts)
{
  const CallbackSlot restore;
  syb::set_error_callback(nullptr);
  EXPECT_DEATH((void)*parse_digit('x'), "error: m_error == nullptr");
  EXPECT_DEATH((void)parse_digit('1').failure(), "error: m_error != nullptr");
  EXPECT_DEATH((void)syb::Outcome<void>(parse_digit('1')), "error: rhs.m_error != nullptr");
}

TEST(SybStringAtOffset, GivesTheTextUpToTheNextNulInsideTheBytes)
{
  const std::array<syb::u8, 5> bytes = {'a', 'b', 0, 'c', 'd'};
  struct Case
  {
    syb::u64 offset;
    const char* expected; // null: nothing
  };
  const Case cases[] = {
    {0, "ab"},
    {1, "b"},
    {2, ""},
    {3, nullptr}, // no NUL before the end
    {5, nullptr},
    {0xFFFFFFFFFFFFFFFFull, nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.offset);
    const std::optional<std::string_view> text = syb::string_at_offset(bytes, c.offset);
    ASSERT_EQ(text.has_value(), c.expected != nullptr);
    if (text)
    {
      EXPECT_EQ(*text, c.expected);
    }
  }
  EXPECT_FALSE(syb::string_at_offset({}, 0).has_value());
}
