// The "Gif Unit" and "GIFdma" save-state sections. A loaded path block is checked against the
// path buffer before anything of it is applied: positions past the buffer, a different capacity
// or tag fields out of their ranges refuse the load.
#include "vemux/DMA/GifDma.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/State/SaveState.h"

#include "common/Logger.h"

#include <cstring>

namespace {

struct SavedPath
{
  int32_t pendingReadBytes;
  uint32_t padding0;
  uint64_t bufferPointer;
  uint32_t capacity;
  uint32_t realignThreshold;
  uint32_t fillLevel;
  uint32_t parseOffset;
  uint32_t rewindBytes;
  uint32_t currentTag[4];
  uint32_t loopsLeft;
  uint32_t regCount;
  uint32_t regIndex;
  uint32_t dataBytes;
  uint32_t tagCycles;
  uint8_t regList[16];
  uint8_t hasAdWrites;
  uint8_t tagActive;
  uint8_t padding1[2];
  GifPacket packet;
  uint32_t index;
  uint32_t pathState;
  uint32_t padding2;
};
static_assert(sizeof(SavedPath) == 120);

// The fields the saved block and the path share, copied either way.
template <typename From, typename To>
void CopyParserFields(const From& from, To& to)
{
  to.fillLevel = from.fillLevel;
  to.parseOffset = from.parseOffset;
  to.rewindBytes = from.rewindBytes;
  std::memcpy(to.currentTag, from.currentTag, sizeof(to.currentTag));
  to.loopsLeft = from.loopsLeft;
  to.regCount = from.regCount;
  to.regIndex = from.regIndex;
  to.dataBytes = from.dataBytes;
  to.tagCycles = from.tagCycles;
  std::memcpy(to.regList, from.regList, sizeof(to.regList));
  to.hasAdWrites = from.hasAdWrites;
  to.tagActive = from.tagActive;
  to.packet = from.packet;
  to.pathState = from.pathState;
}

SavedPath Save(const GifPath& path)
{
  SavedPath saved{};
  saved.pendingReadBytes = path.pendingReadBytes.load();
  saved.bufferPointer = reinterpret_cast<uintptr_t>(path.packetBuffer);
  saved.capacity = path.capacity;
  saved.realignThreshold = path.realignThreshold;
  saved.index = path.index;
  CopyParserFields(path, saved);
  return saved;
}

// Whether a loaded block can drive the parser of path `index` without reaching outside its
// buffer.
bool Valid(const SavedPath& saved, uint32_t index)
{
  const uint64_t packet_end = uint64_t{saved.packet.offset} + saved.packet.size;
  bool regs_ok = true;
  for (uint8_t reg : saved.regList)
    regs_ok &= reg <= 0xF;
  return saved.capacity == kGifPathCapacity && saved.realignThreshold == kGifPathRealignThreshold &&
         saved.fillLevel <= kGifPathCapacity && saved.parseOffset <= saved.fillLevel &&
         saved.rewindBytes <= kGifPathCapacity && saved.packet.size <= saved.parseOffset &&
         packet_end <= saved.fillLevel && saved.loopsLeft <= 0x7FFF && saved.regCount <= 16 &&
         saved.regIndex < 16 && (saved.regCount == 0 || saved.regIndex < saved.regCount) &&
         saved.dataBytes <= 16u * 0x7FFF * 16 && saved.hasAdWrites <= 1 && saved.tagActive <= 1 &&
         saved.index == index && saved.pathState <= kGifPathWait && regs_ok;
}

void Apply(GifPath& path, const SavedPath& saved)
{
  path.pendingReadBytes.store(0);
  CopyParserFields(saved, path);
  path.packet.readAdjust = 0;
}

bool FreezePath(SaveStateBase& state, GifPath& path)
{
  state.Transfer(path.vuPacketsPending);
  if (state.IsWriting())
  {
    if (!path.InVu1ThreadMode())
      path.RealignBuffer();
    SavedPath saved = Save(path);
    state.Transfer(saved);
    state.TransferBytes(path.packetBuffer, static_cast<int32_t>(path.fillLevel));
    return !state.HasError();
  }
  SavedPath saved{};
  state.Transfer(saved);
  if (state.HasError())
    return false;
  if (!Valid(saved, path.index))
  {
    LogError("gifUnit: GIF path %u of the save state does not fit its buffer; state refused", path.index + 1);
    return false;
  }
  state.TransferBytes(path.packetBuffer, static_cast<int32_t>(saved.fillLevel));
  if (state.HasError())
    return false;
  Apply(path, saved);
  return true;
}

} // namespace

bool gifFreezeUnitState(SaveStateBase& state)
{
  if (!state.CheckSectionTag("Gif Unit"))
    return false;
  MTGS::WaitGS(true);
  const bool vu1_thread = gifUnit.paths[0].InVu1ThreadMode();
  uint8_t mode = vu1_thread ? 1 : 0;
  state.Transfer(mode);
  state.Transfer(*gifUnit.gifStat);
  state.Transfer(gifUnit.signal);
  state.Transfer(gifUnit.finish);
  state.Transfer(gifUnit.lastTransferType);
  if (state.IsLoading() && (mode != 0) != vu1_thread)
    LogVerboseWarning("gifUnit: MTVU Mode has switched between save/load state");
  for (GifPath& path : gifUnit.paths)
  {
    if (!FreezePath(state, path))
      return false;
  }
  return !state.HasError();
}

bool gifFreezeDmaState(SaveStateBase& state)
{
  if (!state.CheckSectionTag("GIFdma"))
    return false;
  state.Transfer(gifDmaState);
  uint8_t fifo[260];
  std::memcpy(fifo, gifFifo.data, sizeof(gifFifo.data));
  std::memcpy(fifo + sizeof(gifFifo.data), &gifFifo.count, sizeof(gifFifo.count));
  state.TransferBytes(fifo, sizeof(fifo));
  if (state.IsWriting())
    return !state.HasError();
  uint32_t count;
  std::memcpy(&count, fifo + sizeof(gifFifo.data), sizeof(count));
  if (state.HasError() || count > 16)
  {
    if (!state.HasError())
      LogError("GIFdma: a GIF FIFO of %u quadwords; state refused", count);
    return false;
  }
  std::memcpy(gifFifo.data, fifo, sizeof(gifFifo.data));
  gifFifo.count = count;
  return true;
}
