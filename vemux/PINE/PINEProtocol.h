// The PINE message layer: a request is a 32-bit size and a batch of one-byte opcodes with their
// arguments; the reply is a 32-bit size, a status byte and every command's result in order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace PINEServer {

// A request's size field counts its own 4 bytes; the server takes 4 to this many.
inline constexpr uint32_t kMaxRequestSize = 650000;
// The reply buffer's size; a reply holds at most one byte less.
inline constexpr uint32_t kReplyBufferSize = 450000;
inline constexpr uint32_t kMaxReplySize = kReplyBufferSize - 1;

inline constexpr uint8_t kStatusSuccess = 0x00;
inline constexpr uint8_t kStatusFailure = 0xFF;

enum PINEOpcode : uint8_t
{
  Read8 = 0,
  Read16 = 1,
  Read32 = 2,
  Read64 = 3,
  Write8 = 4,
  Write16 = 5,
  Write32 = 6,
  Write64 = 7,
  Version = 8,
  SaveState = 9,
  LoadState = 10,
  GameTitle = 11,
  DiscSerial = 12,
  DiscCrc = 13,
  DiscVersion = 14,
  EmulatorStatus = 15,
};

// A built reply: its size in bytes and a copy of them.
struct IPCBuffer
{
  int32_t size = 0;
  std::vector<uint8_t> buffer;
};

// Runs the batch `commands` (the `count` bytes after a request's size field) and builds the reply
// in `reply_buffer` (kReplyBufferSize bytes). An invalid opcode, a command cut off by the batch's
// end, a command that needs a live machine without one, or a reply past kMaxReplySize gives the
// 5-byte failure reply; what the earlier commands did stays done.
IPCBuffer ParseCommand(std::span<const uint8_t> commands, std::vector<uint8_t>& reply_buffer, uint32_t count);
// ParseCommand without the copy: the reply stays in `reply_buffer`; returns its size.
uint32_t BuildReply(std::span<const uint8_t> commands, std::vector<uint8_t>& reply_buffer, uint32_t count);

// Where state saves and loads are posted without waiting: the host's CPU-thread queue unless a
// caller installs another. Null restores the host's.
using CpuThreadRunner = void (*)(std::function<void()> task);
void SetCpuThreadRunner(CpuThreadRunner runner);

} // namespace PINEServer
