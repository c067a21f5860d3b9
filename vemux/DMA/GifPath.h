// One GIF path: the packet buffer its producer appends to, the GIF tag parser that cuts the
// buffer into GS packets, and the counts the GS thread releases as it reads them.
#pragma once

#include <atomic>
#include <cstdint>

// A GS packet in a path buffer: where it starts, its bytes, the EE cycles accounted for it, and
// (VU1-thread mode) the bytes added to the outstanding reads while it was built. A size of
// kGifVu1ThreadPacket marks a packet of the VU1 thread.
struct GifPacket
{
  uint32_t offset;
  uint32_t size;
  int32_t cycles;
  int32_t readAdjust;
};
static_assert(sizeof(GifPacket) == 16);

inline constexpr uint32_t kGifVu1ThreadPacket = 0xFFFFFFFF;
// The register number of an A+D write in a PACKED tag's register list.
inline constexpr uint32_t kGifAdRegister = 0xE;

// What the path's current GIF tag says about its data.
enum GifPathState : uint32_t
{
  kGifPathIdle = 0,
  kGifPathPacked = 1,
  kGifPathRegList = 2,
  kGifPathImage = 3,
  // PATH3 only: a packet ended while PATH3 was the active path.
  kGifPathWait = 4,
};

inline constexpr uint32_t kGifPathCapacity = 0x900000;
inline constexpr uint32_t kGifPathRealignThreshold = 0x7FFC00;
// Records of the ring through which the VU1 thread hands finished PATH1 packets to the GS thread.
inline constexpr uint32_t kGifVuRingRecords = 0x40000;

struct GifPath
{
  GifPath();
  ~GifPath();
  GifPath(const GifPath&) = delete;
  GifPath& operator=(const GifPath&) = delete;

  // Copies `size` bytes behind the fill level, moving the unread part to the buffer start first
  // when it would not fit. A block that still does not fit is dropped with a log line, and the
  // path is reset to idle. False when dropped.
  bool AppendPacketData(const uint8_t* data, uint32_t size);
  // Parses on from parseOffset; `done` is set when a whole GS packet (up to a tag with EOP) was
  // parsed, and the record then describes it.
  GifPacket ParseNextPacket(bool& done);
  // Moves the unfinished packet and the unread bytes to the buffer start, after the GS thread
  // has released what the move overwrites.
  void RealignBuffer();
  // Idle between packets with everything parsed (or, in VU1-thread mode, no packet announced).
  bool IsDone() const;
  // Whether this path is PATH1 while VU1 runs on its own thread.
  bool InVu1ThreadMode() const;
  // Drops the unparsed data, the tag and the packet being built.
  void DropUnparsed();
  // Back to the state after construction, buffer kept.
  void Rewind();

  // VU1-thread mode, on the VU1 thread after it appended a kick's block: walks the tags that are
  // complete, posts the A+D writes met to the VU1 thread's event word and grows the packet.
  void ScanMtvuPacket();
  // On the VU1 thread when a program has ended: the packet built so far goes into the ring for
  // the GS thread (waiting while the ring is full) and a new one starts at the parse offset.
  void PushVuPacket();
  // The GS thread's side of the ring: the oldest record (false when the ring is empty), taking
  // it, and the records not yet taken.
  bool PeekVuPacket(GifPacket* packet) const;
  void PopVuPacket();
  uint32_t VuPacketsOutstanding() const;

  // Bytes queued to the GS thread and not yet released by it; the GS thread subtracts.
  std::atomic<int32_t> pendingReadBytes{0};
  uint8_t* packetBuffer;
  uint32_t capacity = kGifPathCapacity;
  uint32_t realignThreshold = kGifPathRealignThreshold;
  uint32_t fillLevel = 0;
  uint32_t parseOffset = 0;
  uint32_t rewindBytes = 0;
  uint32_t currentTag[4] = {};
  uint32_t loopsLeft = 0;
  uint32_t regCount = 0;
  uint32_t regIndex = 0;
  uint32_t dataBytes = 0;
  uint32_t tagCycles = 0;
  uint8_t regList[16] = {};
  bool hasAdWrites = false;
  bool tagActive = false;
  GifPacket packet{};
  uint32_t index = 0;
  uint32_t pathState = kGifPathIdle;
  uint32_t vuPacketsPending = 0;
  GifPacket vuMarkerPacket{0, kGifVu1ThreadPacket, 0, 0};
  alignas(64) std::atomic<uint64_t> vuRingWrite{0};
  alignas(64) std::atomic<uint64_t> vuRingRead{0};
  GifPacket* vuRing;

private:
  bool TakeTag();
  // Reads the tag at parseOffset into the tag fields; the path state that the tag's format gives.
  uint32_t DecodeTag();
  bool WalkAdWrites(bool& done);
  GifPacket CompletePacket(bool& done);
};
