#include "vemux/Host/Host.h"

#include "IgnoredAssertions.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr size_t kArenaSize = 0x400000;
constexpr std::string_view kClearingWarning = "WARNING: Clearing translation string cache, it might need to be larger.\n";

} // namespace

TEST(HostTranslation, TextsAreCachedPerContextAndMessage)
{
  const Host::TranslatedText first = Host::LookupTranslationString("VMManager", "Cached text");
  EXPECT_STREQ(first.text, "Cached text");
  EXPECT_EQ(first.length, 11u);
  const Host::TranslatedText again = Host::LookupTranslationString("VMManager", "Cached text");
  EXPECT_EQ(again.text, first.text);

  const Host::TranslatedText other = Host::LookupTranslationString("GS", "Cached text");
  EXPECT_NE(other.text, first.text);
  EXPECT_STREQ(other.text, "Cached text");

  EXPECT_EQ(Host::LookupTranslationAsCString("VMManager", "Cached text"), first.text);
  const std::string_view view = Host::LookupTranslationAsView("VMManager", "Cached text");
  EXPECT_EQ(view.data(), first.text);
  EXPECT_EQ(view, "Cached text");
  EXPECT_EQ(Host::LookupTranslationAsString("GS", "Cached text"), "Cached text");
}

TEST(HostTranslation, EmptyMessagesTakeNoRoom)
{
  const Host::TranslatedText before = Host::LookupTranslationString("Hotkeys", "Before the empty one");
  const Host::TranslatedText empty = Host::LookupTranslationString("Hotkeys", "");
  EXPECT_EQ(empty.length, 0u);
  EXPECT_STREQ(empty.text, "");
  EXPECT_STREQ(Host::LookupTranslationAsCString("Hotkeys", ""), "");
  EXPECT_TRUE(Host::LookupTranslationAsView("Hotkeys", "").empty());
  // The next text sits right after the previous one and its NUL.
  const Host::TranslatedText after = Host::LookupTranslationString("Hotkeys", "After the empty one");
  EXPECT_EQ(after.text, before.text + before.length + 1);
}

TEST(HostTranslation, TextsHandedOutStayValidAfterTheCacheIsCleared)
{
  LogCapture log;
  const Host::TranslatedText early = Host::LookupTranslationString("GS", "Handed out before clearing");
  const std::string early_text(early.text, early.length);

  // Distinct messages of a quarter of the arena fill it within a few lookups.
  std::vector<Host::TranslatedText> fillers;
  for (int i = 0; i < 8 && log.Text().find(kClearingWarning) == std::string::npos; i++)
  {
    const std::string message = std::string(kArenaSize / 4, static_cast<char>('a' + i)) + std::to_string(i);
    fillers.push_back(Host::LookupTranslationString("Filler", message));
    ASSERT_EQ(fillers.back().length, message.size());
    ASSERT_EQ(std::memcmp(fillers.back().text, message.data(), message.size()), 0);
  }
  ASSERT_NE(log.Text().find(kClearingWarning), std::string::npos);

  // The earlier copy keeps its bytes; the cache answers with a fresh copy.
  EXPECT_EQ(std::string(early.text, early.length), early_text);
  EXPECT_EQ(early.text[early.length], '\0');
  const Host::TranslatedText fresh = Host::LookupTranslationString("GS", "Handed out before clearing");
  EXPECT_NE(fresh.text, early.text);
  EXPECT_EQ(std::string(fresh.text, fresh.length), early_text);
  // The text that caused the clearing opened the fresh arena, and the next follows it.
  EXPECT_EQ(fresh.text, fillers.back().text + fillers.back().length + 1);
  for (size_t i = 0; i + 1 < fillers.size(); i++)
    EXPECT_EQ(fillers[i].text[0], static_cast<char>('a' + i));
}

TEST(HostTranslation, TextLargerThanTheArenaIsReportedAndEmpty)
{
  LogCapture log;
  IgnoredAssertions assertions;
  const std::string huge(kArenaSize, 'h');
  const Host::TranslatedText text = Host::LookupTranslationString("GS", huge);
  EXPECT_EQ(text.length, 0u);
  EXPECT_STREQ(text.text, "");
  ASSERT_EQ(assertions.reports().size(), 1u);
  EXPECT_NE(assertions.reports()[0].find("function Host::LookupTranslationString ("), std::string::npos);
  EXPECT_NE(assertions.reports()[0].find("\n\nFailed to get translated string after clearing cache.\n\n"),
            std::string::npos);
  EXPECT_NE(log.Text().find(kClearingWarning), std::string::npos);
  // One byte less than the arena fits.
  const std::string largest(kArenaSize - 1, 'l');
  EXPECT_EQ(Host::LookupTranslationString("GS", largest).length, largest.size());
  EXPECT_EQ(Host::LookupTranslationAsString("GS", "small"), "small");
  EXPECT_EQ(assertions.reports().size(), 1u);
}

TEST(HostErrorReport, FormatsAndReportsToTheLog)
{
  LogCapture log;
  Host::ReportErrorPrintf("Title", "%s failed with %d", "Loading", 5);
  Host::ReportErrorPrintf("", "no title");
  Host::ReportErrorPrintf("Ignored", "%s", "");
  EXPECT_EQ(log.Text(), "ReportErrorAsync: Title: Loading failed with 5\nReportErrorAsync: no title\n");
}
