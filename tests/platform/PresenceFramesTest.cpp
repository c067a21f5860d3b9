// The presence protocol's pieces: the socket folder the environment names, JSON string literals of
// any bytes, the frame header and the commands.
#include "common/EnvironmentOverride.h"
#include "common/YAML.h"
#include "platform/richpresence/PresenceFrames.h"
#include "platform/richpresence/RichPresence.h"

#include <gtest/gtest.h>

namespace {

using namespace RichPresence;

TEST(PresenceFrames, TheSocketFolderIsTheFirstVariableSet)
{
  const struct
  {
    const char* xdg;
    const char* tmpdir;
    const char* tmp;
    const char* temp;
    const char* folder;
  } cases[] = {
    {"/run/user/1000", "/a", "/b", "/c", "/run/user/1000"},
    {nullptr, "/a", "/b", "/c", "/a"},
    {"", "", "/b", "/c", "/b"},
    {nullptr, nullptr, nullptr, "/c", "/c"},
    {nullptr, nullptr, nullptr, nullptr, "/tmp"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.folder);
    EnvironmentOverride xdg("XDG_RUNTIME_DIR", c.xdg), tmpdir("TMPDIR", c.tmpdir), tmp("TMP", c.tmp),
      temp("TEMP", c.temp);
    EXPECT_EQ(SocketFolder(), c.folder);
  }
  EXPECT_EQ(SocketPath("/run/user/1000/", 9), "/run/user/1000/discord-ipc-9");
}

TEST(PresenceFrames, StringsBecomeJsonThatReadsBackAsTheirText)
{
  const struct
  {
    std::string text;
    const char* json;
    // What a reader gets back: the text itself unless bytes had to be replaced.
    std::string read_back;
  } cases[] = {
    {"Counting Game", R"("Counting Game")", "Counting Game"},
    {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")", "say \"hi\" \\ bye"},
    {"a\nb\tc\rd", R"("a\nb\tc\rd")", "a\nb\tc\rd"},
    {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")", std::string("\x01\x1f\x7f", 3)},
    {"Ōkami 日本 \xF0\x9F\x8E\xAE", "\"Ōkami 日本 \xF0\x9F\x8E\xAE\"", "Ōkami 日本 \xF0\x9F\x8E\xAE"},
    // A byte that is no UTF-8, a sequence cut short, an overlong form and a surrogate.
    {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\"", "a\xEF\xBF\xBD" "b"},
    {"end\xE6\x97", "\"end\xEF\xBF\xBD\xEF\xBF\xBD\"", "end\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.json);
    const std::string json = JsonString(c.text);
    EXPECT_EQ(json, c.json);
    const std::optional<YAML::Node> node = ParseYAMLFromString("{\"k\":" + json + "}", "json", nullptr, false);
    ASSERT_TRUE(node && (*node)["k"].IsScalar());
    EXPECT_EQ((*node)["k"].Scalar(), c.read_back);
  }
}

TEST(PresenceFrames, FramesCarryALittleEndianOpcodeAndLength)
{
  const std::string frame = EncodeFrame(Opcode::Frame, "{}");
  EXPECT_EQ(frame, std::string("\x01\x00\x00\x00\x02\x00\x00\x00{}", 10));
  const std::string two = EncodeFrame(Opcode::Ping, "[1]") + frame;

  const std::optional<DecodedFrame> first = DecodeFrame(two);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->opcode, Opcode::Ping);
  EXPECT_EQ(first->json, "[1]");
  EXPECT_EQ(first->size, 11u);
  const std::optional<DecodedFrame> second = DecodeFrame(std::string_view(two).substr(first->size));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->json, "{}");

  // Incomplete headers and bodies wait for more bytes; a body past 64 KiB is refused.
  for (size_t cut : {0u, 3u, 8u, 9u})
    EXPECT_FALSE(DecodeFrame(frame.substr(0, cut))) << cut;
  EXPECT_FALSE(FrameTooLong(frame));
  EXPECT_FALSE(FrameTooLong(std::string("\x01\x00\x00\x00\x00\x00\x01\x00", 8)));
  EXPECT_TRUE(FrameTooLong(std::string("\x01\x00\x00\x00\x01\x00\x01\x00", 8)));
  EXPECT_TRUE(FrameTooLong(std::string("\x01\x00\x00\x00\xff\xff\xff\xff", 8)));
}

TEST(PresenceFrames, CommandsNameTheProcessTheActivityAndANonce)
{
  EXPECT_EQ(HandshakeJson("1234\"5"), R"({"v":1,"client_id":"1234\"5"})");

  Activity activity;
  activity.details = "Counting Game";
  activity.state = "Counting 7";
  activity.large_image_key = "https://example.invalid/Images/000777.png";
  activity.large_image_text = "Counting Game";
  activity.start_time = 1700000000;
  EXPECT_EQ(SetActivityJson(42, &activity, 7),
            R"({"cmd":"SET_ACTIVITY","args":{"pid":42,"activity":{"details":"Counting Game","state":"Counting 7",)"
            R"("timestamps":{"start":1700000000},"assets":{"large_image":"https://example.invalid/Images/000777.png",)"
            R"("large_text":"Counting Game"}}},"nonce":"7"})");
  // No state line and no start time leave their fields out; no activity clears.
  activity.state.clear();
  activity.start_time = 0;
  EXPECT_EQ(SetActivityJson(42, &activity, 8).find("state"), std::string::npos);
  EXPECT_EQ(SetActivityJson(42, &activity, 8).find("timestamps"), std::string::npos);
  EXPECT_EQ(SetActivityJson(42, nullptr, 9), R"({"cmd":"SET_ACTIVITY","args":{"pid":42},"nonce":"9"})");

  EXPECT_TRUE(IsReadyDispatch(R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY","nonce":null})"));
  for (const char* other : {R"({"cmd":"DISPATCH","evt":"ERROR"})", R"({"cmd":"SET_ACTIVITY","evt":"READY"})", "[1]",
                            "{", ""})
    EXPECT_FALSE(IsReadyDispatch(other)) << other;
}

} // namespace
