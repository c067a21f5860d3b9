// The GIF unit's record as the EE side touches it: its three paths with their buffer positions,
// the GIF tag being parsed and the current packet, the pending GS SIGNAL, the FINISH state and the
// last transfer type. The transfer engine that fills and drains the paths belongs to the DMA
// side and extends this record; the EE side owns the unit's reset, which the hardware reset and
// the GIF_CTRL reset bit share.
#pragma once

#include "common/U128.h"

#include <atomic>
#include <cstdint>

// A packet size that marks a packet of the VU1 thread.
inline constexpr uint32_t kGifVu1ThreadPacket = 0xFFFFFFFF;

struct GifTagState
{
  u128 tag;
  // Set while the tag's data is being consumed.
  uint8_t consuming;
};

struct GifPacket
{
  uint32_t start;
  uint32_t size;
};

// The bookkeeping of the packets the VU1 thread sends down PATH1.
struct GifVu1Packets
{
  uint32_t queued = 0;
  uint32_t state[4] = {0, 0xFFFFFFFF, 0, 0};
  // Shared with the GS thread.
  std::atomic<uint64_t> counters[2] = {};
};

struct GifPath
{
  // Data the GS thread still has to read.
  std::atomic<int32_t> queuedBytes{0};
  uint32_t writePosition = 0;
  uint32_t readPosition = 0;
  GifTagState tag{};
  GifPacket packet{};
  uint32_t index = 0;
  // 0 idle.
  uint32_t state = 0;
  GifVu1Packets vu1;
};

struct GifSignal
{
  uint32_t data;
  uint32_t mask;
  bool queued;
};

struct GifFinish
{
  bool fired;
  bool pending;
};

class GifUnit
{
public:
  GifUnit();

  // A soft reset (the GIF_CTRL reset bit) drops the partly parsed tag and packet of each path; a
  // hard one also rewinds the buffers and the shared counters. Data already queued for the GS
  // thread stays queued after a soft reset.
  void Reset(bool soft);

  GifPath paths[3];
  GifSignal signal{};
  GifFinish finish{};
  uint32_t* gifStat;
  uint32_t lastTransferType = 0;
};

extern GifUnit gifUnit;
