// The "IPU" section: the FIFO rings, the bitstream window, the tables, the decoder record and the
// command progress, raw. The positions drive indexes into the rings, the window and the decoder's
// output areas, so a loaded section is checked before anything of it is applied.
#include "vemux/IPU/IpuSaveState.h"

#include "vemux/IPU/IpuState.h"
#include "vemux/State/SaveState.h"

#include "common/Logger.h"

#include <algorithm>
#include <iterator>

namespace {

struct IpuSection
{
  IpuFifoPair fifo;
  IpuBitstreamState bitstream;
  uint16_t vqClut[16];
  uint16_t threshold0;
  uint16_t threshold1;
  uint32_t codedBlockPattern;
  IpuDecoderState decoder;
  IpuCommandProgress command;
  uint8_t inFifoWantsData;
  uint8_t waitingForOutput;
  uint8_t waitingForInput;
};

void TransferAll(SaveStateBase& state, IpuSection& s)
{
  state.Transfer(s.fifo);
  state.Transfer(s.bitstream);
  state.Transfer(s.vqClut);
  state.Transfer(s.threshold0);
  state.Transfer(s.threshold1);
  state.Transfer(s.codedBlockPattern);
  state.Transfer(s.decoder);
  state.Transfer(s.command);
  state.Transfer(s.inFifoWantsData);
  state.Transfer(s.waitingForOutput);
  state.Transfer(s.waitingForInput);
}

bool PositionValid(uint32_t pos)
{
  return pos < 32 && pos % 4 == 0;
}

// The input ring's positions agree with its count (equal positions: empty or full).
bool InRingValid(const IpuFifo& ring, uint32_t count)
{
  if (!PositionValid(ring.readPos) || !PositionValid(ring.writePos) || count > 8)
    return false;
  return ((ring.writePos - ring.readPos) & 31) / 4 == count % 8;
}

bool ProgressValid(const IpuCommandProgress& c)
{
  for (int32_t r : c.resume)
  {
    if (r < 0 || r > 0xFFFF)
      return false;
  }
  // Block-level points: the DC flag, the coefficient index and the phase.
  return c.doneCount >= 0 && c.resume[3] <= 1 && c.resume[4] <= 63 && c.resume[5] <= 1;
}

bool SectionValid(const IpuSection& s)
{
  const IpuBitstreamState& b = s.bitstream;
  const IpuDecoderState& d = s.decoder;
  // bitPos passes the window only while the window is empty and a skip waits for its data.
  const bool bit_valid = b.bitPos < 128 || (b.windowCount == 0 && b.bitPos < (1u << 20));
  return InRingValid(s.fifo.in, b.inCount) && PositionValid(s.fifo.out.readPos) && bit_valid &&
         PositionValid(s.fifo.out.writePos) && b.windowCount <= 2 && ProgressValid(s.command) &&
         d.outIndex <= kIpuOutputQuadwords && d.outRemaining <= kIpuOutputQuadwords - d.outIndex &&
         d.intra_dc_precision >= 0 && d.intra_dc_precision <= 2;
}

} // namespace

bool ipuFreezeState(SaveStateBase& state)
{
  if (!state.CheckSectionTag("IPU"))
    return false;
  IpuSection s{};
  if (state.IsWriting())
  {
    s.fifo = ipuFifo;
    s.bitstream = ipuBitstream;
    std::copy(std::begin(ipuVqClut), std::end(ipuVqClut), s.vqClut);
    s.threshold0 = ipuThreshold0;
    s.threshold1 = ipuThreshold1;
    s.codedBlockPattern = ipuCodedBlockPattern;
    s.decoder = ipuDecoder;
    s.command = ipuCommand;
    s.inFifoWantsData = ipuInFifoWantsData;
    s.waitingForOutput = ipuWaitingForOutput;
    s.waitingForInput = ipuWaitingForInput;
    TransferAll(state, s);
    return !state.HasError();
  }
  TransferAll(state, s);
  if (state.HasError())
    return false;
  if (!SectionValid(s))
  {
    LogError("IPU save state is out of range (input %u/%u count %u, bit %u, window %u, command %08x)",
             s.fifo.in.readPos, s.fifo.in.writePos, s.bitstream.inCount, s.bitstream.bitPos,
             s.bitstream.windowCount, s.command.command);
    state.MarkError();
    return false;
  }
  ipuFifo = s.fifo;
  ipuBitstream = s.bitstream;
  std::copy(std::begin(s.vqClut), std::end(s.vqClut), ipuVqClut);
  ipuThreshold0 = s.threshold0;
  ipuThreshold1 = s.threshold1;
  ipuCodedBlockPattern = s.codedBlockPattern;
  ipuDecoder = s.decoder;
  ipuCommand = s.command;
  ipuInFifoWantsData = s.inFifoWantsData;
  ipuWaitingForOutput = s.waitingForOutput;
  ipuWaitingForInput = s.waitingForInput;
  return true;
}
