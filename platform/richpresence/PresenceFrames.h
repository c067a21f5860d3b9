// The chat client's local presence protocol: where its sockets lie, and the frames that cross
// them. A frame is a little-endian u32 opcode, a little-endian u32 length and that many bytes of
// JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace RichPresence {

struct Activity;

enum class Opcode : uint32_t
{
  Handshake = 0,
  Frame = 1,
  Close = 2,
  Ping = 3,
  Pong = 4,
};

// The service's sockets are "discord-ipc-0" to "discord-ipc-9" in this folder.
inline constexpr int kSocketCount = 10;
// XDG_RUNTIME_DIR, else TMPDIR, TMP or TEMP, else "/tmp"; an empty variable counts as unset.
std::string SocketFolder();
std::string SocketPath(std::string_view folder, int index);

// The text as a JSON string literal: quotes, backslashes and control characters escaped, bytes
// that are not UTF-8 replaced by U+FFFD, so that the service never sees a document it must refuse.
std::string JsonString(std::string_view text);

std::string EncodeFrame(Opcode opcode, std::string_view json);

struct DecodedFrame
{
  Opcode opcode;
  std::string json;
  // Bytes of the input the frame took.
  size_t size;
};
// The first whole frame at the start of `bytes`; nothing while it is incomplete.
std::optional<DecodedFrame> DecodeFrame(std::string_view bytes);
// Whether the frame at the start of `bytes` claims more than any answer of the service (64 KiB):
// such a peer is not the service, and the connection is dropped.
bool FrameTooLong(std::string_view bytes);

// {"v":1,"client_id":"..."}
std::string HandshakeJson(std::string_view application_id);
// A SET_ACTIVITY command of this process; without an activity it clears the presence.
std::string SetActivityJson(int64_t pid, const Activity* activity, uint64_t nonce);
// Whether a frame's JSON is the service's READY dispatch, which answers the handshake.
bool IsReadyDispatch(std::string_view json);

} // namespace RichPresence
