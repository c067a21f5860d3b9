// The "VIF0dma" and "VIF1dma" sections: the DMA cycle count, the unit state raw, and the partial
// UNPACK data. A loaded section is checked before anything of it is applied, since the state
// drives indexes into the unpack buffer and the VU memories.
#include "vemux/State/SaveState.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"
#include "vemux/VIF/VifUnpackStages.h"

#include "common/Logger.h"

#include <cstring>

namespace {

constexpr const char* kSectionTag[2] = {"VIF0dma", "VIF1dma"};

// Whether the open command's progress fits the command: word counts, positions and the gathered
// data stay inside what the command can reach.
bool CommandInRange(const VifUnitState& s, uint32_t unit, uint32_t byte_count)
{
  const uint32_t code = s.cmd & 0x7F;
  if (s.stage == 0)
    return byte_count == 0;
  if (code >= 0x60)
  {
    const uint32_t total_words = (256 * vifUnpackElementSize[code & 15] + 3) / 4;
    return byte_count % 4 == 0 && s.cmdWordsLeft <= total_words && byte_count + 4 * s.cmdWordsLeft <= kVifUnpackBufferBytes &&
           s.writeCycle <= 256;
  }
  if (byte_count != 0)
    return false;
  switch (code)
  {
    case 0x20: return s.cmdWordsLeft <= 1;
    case 0x30:
    case 0x31: return s.cmdAddr <= 4 && s.cmdAddr + s.cmdWordsLeft == 4;
    case 0x4A: return s.cmdWordsLeft <= 512 && s.cmdAddr < (unit == 0 ? 0x1000u : 0x4000u) && s.cmdAddr % 4 == 0;
    case 0x50:
    case 0x51: return unit == 1 && s.cmdWordsLeft <= 0x40000;
    default: return false;
  }
}

// The DMA channel's progress: flags, the transfer mode, the TTE word position and the GS download
// (at most 4095 x 4095 pixels of 32 bits).
bool DmaProgressInRange(const VifUnitState& s, uint32_t unit, int32_t cycles)
{
  const uint8_t in_progress_bits = unit == 0 ? kVifInProgressTagData : kVifInProgressTagData | kVifInProgressRingEmpty;
  constexpr uint32_t kMaxDownload = 4095u * 4095u * 32u / 128u;
  return cycles >= 0 && s.done <= 1 && s.stallEnabled <= 1 && s.waitForVu <= 1 && s.resumeOffsetEnabled <= 1 &&
         s.queuedProgram <= 1 && s.queuedGifWait <= 1 && (s.inProgress & ~in_progress_bits) == 0 &&
         s.dmaMode <= 2 && s.gsDownloadSize <= kMaxDownload;
}

bool StateInRange(const VifUnitState& s, uint32_t unit, uint32_t byte_count)
{
  if (s.cmd > 0xFF || s.stage > 1 || (s.cmd == 0 && s.stage != 0))
    return false;
  if (s.resumeOffset > 3 || s.usn > 1 || s.dataAlignment > 4 || s.irqPending < 0 || s.stallReason < 0 ||
      s.stallReason > kVifStallInterrupt || s.queuedPc < -1 || s.queuedPc > 0x7FF)
    return false;
  return byte_count <= kVifUnpackBufferBytes && CommandInRange(s, unit, byte_count);
}

bool Freeze(uint32_t unit, SaveStateBase& state)
{
  if (!state.CheckSectionTag(kSectionTag[unit]))
    return false;
  VifUnpackContext& context = vifUnpackContexts[unit];
  if (state.IsWriting())
  {
    state.Transfer(vifDmaCycles[unit]);
    state.Transfer(vifStates[unit]);
    state.Transfer(context.byteCount);
    state.TransferBytes(context.buffer, static_cast<int32_t>(context.byteCount));
    return !state.HasError();
  }
  int32_t cycles = 0;
  VifUnitState loaded{};
  uint32_t byte_count = 0;
  state.Transfer(cycles);
  state.Transfer(loaded);
  state.Transfer(byte_count);
  if (state.HasError())
    return false;
  if (!StateInRange(loaded, unit, byte_count) || !DmaProgressInRange(loaded, unit, cycles))
  {
    LogError("VIF%u save state is out of range (command %x, stage %u, %u words left, %u bytes gathered, DMA mode %u, "
             "progress %x)",
             unit, loaded.cmd, loaded.stage, loaded.cmdWordsLeft, byte_count, loaded.dmaMode, loaded.inProgress);
    state.MarkError();
    return false;
  }
  uint8_t buffer[kVifUnpackBufferBytes];
  state.TransferBytes(buffer, static_cast<int32_t>(byte_count));
  if (state.HasError())
    return false;
  vifDmaCycles[unit] = cycles;
  vifStates[unit] = loaded;
  std::memset(context.buffer, 0, sizeof(context.buffer));
  std::memcpy(context.buffer, buffer, byte_count);
  context.byteCount = byte_count;
  return true;
}

} // namespace

bool vif0Freeze(SaveStateBase& state)
{
  return Freeze(0, state);
}

bool vif1Freeze(SaveStateBase& state)
{
  return Freeze(1, state);
}
