// The host's text, key-name and dump-playback services as the bridge answers them.
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gs/Renderers/Common/FakeMTGSLinks.h"
#include "vemux-gsrunner/HostDumpPlayback.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostServices.h"

namespace {

struct CopyCase
{
  const char* message;
  uint32_t room;
  int result;
};

TEST(HostTextServices, TranslationCopiesTheMessageUnchangedWhenItFits)
{
  constexpr CopyCase kCases[] = {
      {"0123456789", 10, 10},
      {"0123456789", 9, -1},
      {"0123456789", 11, 10},
      {"", 0, 0},
      {"\xC3\xA9", 1, -1},  // the room counts bytes, not characters
      {"\xC3\xA9", 2, 2},
  };
  for (const CopyCase& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << '"' << c.message << "\" room " << c.room);
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(Host::CopyTranslation("GS", c.message, buffer, c.room), c.result);
    // Exactly the message's bytes when it fits, nothing otherwise, and never a NUL.
    const std::string expected = (c.result < 0 ? std::string() : std::string(c.message)) +
                                 std::string(sizeof(buffer) - (c.result < 0 ? 0 : std::strlen(c.message)), '#');
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), expected);
  }
}

struct PluralCase
{
  const char* message;
  int count;
  const char* text;
};

TEST(HostTextServices, PluralTextReplacesEveryCountMarker)
{
  constexpr PluralCase kCases[] = {
      {"%n files in %n folders", 3, "3 files in 3 folders"},
      {"%n files in %n folders", -2, "-2 files in -2 folders"},
      {"100%", 5, "100%"},  // a lone "%" at the end stays
      {"no count here", 7, "no count here"},
      {"%N and %", 1, "%N and %"},
      {"%%n", 4, "%4"},
      {"%n%n", 12, "1212"},
      {"%n", INT_MIN, "-2147483648"},
      {"", 1, ""},
  };
  for (const PluralCase& c : kCases)
  {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Host::FormatPluralText("GS", c.message, "", c.count), c.text);
  }
}

// Replaces the first "%n" of the text again and again, as the rule is written.
std::string ReplaceFirstMarkerUntilNoneIsLeft(std::string text, int count)
{
  const std::string count_text = std::to_string(count);
  for (size_t at = text.find("%n"); at != std::string::npos; at = text.find("%n"))
    text.replace(at, 2, count_text);
  return text;
}

TEST(HostTextServices, PluralTextMatchesTheRuleOnEveryShortMessage)
{
  // Every message of up to five characters over '%', 'n' and 'x'.
  std::vector<std::string> messages = {""};
  for (size_t begin = 0, length = 0; length < 5; ++length)
  {
    const size_t end = messages.size();
    for (size_t i = begin; i < end; ++i)
      for (char c : {'%', 'n', 'x'})
        messages.push_back(messages[i] + c);
    begin = end;
  }
  for (const std::string& message : messages)
  {
    for (int count : {0, -7, 123})
    {
      SCOPED_TRACE(message);
      EXPECT_EQ(Host::FormatPluralText("", message, "", count), ReplaceFirstMarkerUntilNoneIsLeft(message, count));
    }
  }
}

TEST(HostTextServices, NoKeyHasACodeOrAName)
{
  for (const char* name : {"", "A", "Keyboard/Escape", "Pad1/Cross"})
  {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Host::KeyNameToCode(name).has_value());
  }
  for (uint32_t code : {0u, 65u, 0x1B0000u, 0xFFFFFFFFu})
  {
    SCOPED_TRACE(code);
    EXPECT_FALSE(Host::KeyCodeToName(code).has_value());
  }
}

TEST(HostTextServices, DumpPositionIsStoredWhenTheGSThreadRunsTheQueuedCalls)
{
  FakeMTGSLinks links;
  MTGS::SetLinks(&links);
  g_host_dump_frame_number = 77;
  g_host_dump_loops_left = 5;

  Host::PumpMessagesOnCPUThread();
  // Queued, not run: the values stay until the GS thread works its queue off.
  EXPECT_EQ(g_host_dump_frame_number, 77u);
  EXPECT_EQ(g_host_dump_loops_left, 5u);

  ASSERT_TRUE(MTGS::StartThread());
  MTGS::WaitGS();
  MTGS::CloseGSThread();
  MTGS::SetLinks(nullptr);
  // No dump is played in the library: the player is before its first frame with no loop left.
  EXPECT_EQ(g_host_dump_frame_number, 0u);
  EXPECT_EQ(g_host_dump_loops_left, 0u);
}

}  // namespace
