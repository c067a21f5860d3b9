// The GIF unit's record as the EE side touches it: its three paths with their buffer positions,
// the GIF tag being parsed and the current packet, the pending GS SIGNAL, the FINISH state and the
// last transfer type. The transfer engine that fills and drains the paths belongs to the DMA
// side and extends this record; the EE side owns the unit's reset, which the hardware reset and
// the GIF_CTRL reset bit share.
#pragma once

#include <cstdint>

#include "vemux/DMA/GifPath.h"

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

  // Appends a producer's data to its path (type AND 3) and runs the arbitration: the bytes taken;
  // fewer than `size` means the rest is offered again later.
  uint32_t TransferPacket(uint32_t type, const uint8_t* data, uint32_t size);
  // Bytes of GS data at byte `address` of VU1 data memory `memory` (tags read with a 16 KiB
  // wrap), bit 31 set when the GIF tag chain ended there; 0 when the data would exceed VU1
  // memory. `path` is 0 for every caller.
  uint32_t Path1PacketSize(uint32_t path, const uint8_t* memory, uint32_t address, uint32_t maxSize, bool flush);
  // The same for the provider that kicks: the VU recompiler's kicks are measured otherwise than
  // the interpreter's. Path1PacketSize takes the provider from the VU1 recompiler setting.
  uint32_t Path1PacketSizeFor(bool recompiler, const uint8_t* memory, uint32_t address, uint32_t maxSize, bool flush);
  // Lets the paths send their finished packets in priority order; PATH3's handed-back bytes when
  // `isPath3`.
  uint32_t RunPaths(bool isPath3);
  bool CanDoPath3() const;
  // PATH2 may send now: not while PATH1 is active, nor while PATH3 is unless it sends an image
  // under IMT, nor while PSE, DIR or a queued SIGNAL hold the GIF.
  bool Path2MayRun() const;
  // PATH3 masked (M3R or M3P) while between packets.
  bool Path3Held() const;
  bool Path3Masked() const;

  GifPath paths[3];
  GifSignal signal{};
  GifFinish finish{};
  uint32_t* gifStat;
  uint32_t lastTransferType = 0;
};

extern GifUnit gifUnit;

// GIF_STAT bits.
inline constexpr uint32_t kGifStatM3R = 1u << 0;
inline constexpr uint32_t kGifStatM3P = 1u << 1;
inline constexpr uint32_t kGifStatImt = 1u << 2;
inline constexpr uint32_t kGifStatPse = 1u << 3;
inline constexpr uint32_t kGifStatIp3 = 1u << 5;
inline constexpr uint32_t kGifStatP3Q = 1u << 6;
inline constexpr uint32_t kGifStatP2Q = 1u << 7;
inline constexpr uint32_t kGifStatP1Q = 1u << 8;
inline constexpr uint32_t kGifStatOph = 1u << 9;
inline constexpr uint32_t kGifStatApathShift = 10;
inline constexpr uint32_t kGifStatApath = 3u << kGifStatApathShift;
inline constexpr uint32_t kGifStatDir = 1u << 12;
// VIF1_STAT bit 3: VIF1 waits for the GIF.
inline constexpr uint32_t kVif1StatVgw = 1u << 3;

// GIF transfer types; the path is the low two bits.
inline constexpr uint32_t kGifTransferXgkick = 0x100;
inline constexpr uint32_t kGifTransferVu1Thread = 0x200;
inline constexpr uint32_t kGifTransferDirect = 0x301;
inline constexpr uint32_t kGifTransferDirectHl = 0x401;
inline constexpr uint32_t kGifTransferDma = 0x502;
inline constexpr uint32_t kGifTransferFifo = 0x602;

// The EE side's handling of an A+D quadword met by a path's parser: SIGNAL, FINISH, LABEL and
// the download set-up. True when the path must stop (a SIGNAL was queued).
bool gifHandleAdWrite(const uint8_t* quadword);
// Where the A+D writes that PATH1 meets on the VU1 thread go: that thread's event word, which the
// EE applies later. The VU1 thread installs itself in gifVu1ThreadEvents.
class GifVu1ThreadEvents
{
public:
  // SIGNAL: id in the low word, mask in the high word.
  virtual void PostSignal(uint64_t value) = 0;
  virtual void PostFinish() = 0;
  virtual void PostLabel(uint32_t id, uint32_t mask) = 0;

protected:
  ~GifVu1ThreadEvents() = default;
};
extern GifVu1ThreadEvents* gifVu1ThreadEvents;
// The VU1 thread's handling of an A+D quadword: SIGNAL, FINISH and LABEL are posted.
void gifHandleAdWriteMtvu(const uint8_t* quadword);
// A pending FINISH becomes CSR.FINISH and, unmasked and not yet raised, the GS interrupt.
void gifRaisePendingFinish();
// The GIF registers as the EE reads them (page 0x10003000).
uint32_t dmacRegisterRead(uint32_t address);
