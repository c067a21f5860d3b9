#include "platform/richpresence/PresenceFrames.h"

#include "platform/richpresence/RichPresence.h"

#include "common/YAML.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kMaxFrameLength = 64 * 1024;

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
size_t Utf8SequenceLength(std::string_view text)
{
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length;
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
  {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
  }
  else if (lead >= 0xF0 && lead <= 0xF4)
  {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
  }
  else
    return 0;
  if (text.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (size_t i = 2; i < length; i++)
  {
    if ((byte(i) & 0xC0) != 0x80)
      return 0;
  }
  return length;
}

void PutU32(std::string& out, uint32_t value)
{
  for (int i = 0; i < 4; i++)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t GetU32(std::string_view bytes)
{
  uint32_t value = 0;
  for (int i = 3; i >= 0; i--)
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

const char* NonEmptyVariable(const char* name)
{
  const char* value = std::getenv(name);
  return value && value[0] ? value : nullptr;
}

} // namespace

std::string RichPresence::SocketFolder()
{
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"})
  {
    if (const char* folder = NonEmptyVariable(name))
      return folder;
  }
  return "/tmp";
}

std::string RichPresence::SocketPath(std::string_view folder, int index)
{
  if (!folder.empty() && folder.back() == '/')
    folder.remove_suffix(1);
  return fmt::format("{}/discord-ipc-{}", folder, index);
}

std::string RichPresence::JsonString(std::string_view text)
{
  std::string out = "\"";
  while (!text.empty())
  {
    const size_t length = Utf8SequenceLength(text);
    const char c = text[0];
    if (length == 0)
      out += "\xEF\xBF\xBD";
    else if (c == '"' || c == '\\')
      out += {'\\', c};
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
    else
      out.append(text.substr(0, length));
    text.remove_prefix(length ? length : 1);
  }
  out += '"';
  return out;
}

std::string RichPresence::EncodeFrame(Opcode opcode, std::string_view json)
{
  std::string frame;
  frame.reserve(8 + json.size());
  PutU32(frame, static_cast<uint32_t>(opcode));
  PutU32(frame, static_cast<uint32_t>(json.size()));
  frame.append(json);
  return frame;
}

std::optional<RichPresence::DecodedFrame> RichPresence::DecodeFrame(std::string_view bytes)
{
  if (bytes.size() < 8)
    return std::nullopt;
  const uint32_t length = GetU32(bytes.substr(4));
  if (bytes.size() - 8 < length)
    return std::nullopt;
  return DecodedFrame{static_cast<Opcode>(GetU32(bytes)), std::string(bytes.substr(8, length)), 8 + size_t{length}};
}

bool RichPresence::FrameTooLong(std::string_view bytes)
{
  return bytes.size() >= 8 && GetU32(bytes.substr(4)) > kMaxFrameLength;
}

std::string RichPresence::HandshakeJson(std::string_view application_id)
{
  return fmt::format(R"({{"v":1,"client_id":{}}})", JsonString(application_id));
}

std::string RichPresence::SetActivityJson(int64_t pid, const Activity* activity, uint64_t nonce)
{
  std::string args = fmt::format(R"("pid":{})", pid);
  if (activity)
  {
    std::string fields = "\"details\":" + JsonString(activity->details);
    if (!activity->state.empty())
      fields += ",\"state\":" + JsonString(activity->state);
    if (activity->start_time != 0)
      fields += fmt::format(R"(,"timestamps":{{"start":{}}})", activity->start_time);
    fields += fmt::format(R"(,"assets":{{"large_image":{},"large_text":{}}})", JsonString(activity->large_image_key),
                          JsonString(activity->large_image_text));
    args += ",\"activity\":{" + fields + "}";
  }
  return fmt::format(R"({{"cmd":"SET_ACTIVITY","args":{{{}}},"nonce":"{}"}})", args, nonce);
}

bool RichPresence::IsReadyDispatch(std::string_view json)
{
  const std::optional<YAML::Node> root = ParseYAMLFromString(json, "presence", nullptr, false);
  if (!root || !root->IsMap())
    return false;
  const YAML::Node cmd = (*root)["cmd"];
  const YAML::Node evt = (*root)["evt"];
  return cmd.IsScalar() && cmd.Scalar() == "DISPATCH" && evt.IsScalar() && evt.Scalar() == "READY";
}
