#pragma once

#include <cstdint>
#include <string>

struct GSPrivilegedRegs;

// What the GS dump replayer reaches outside the GS device layer: the virtual machine manager
// that runs it in place of the EE (its execution providers, target speed and per-vsync work),
// the EE side's privileged registers, the GIF unit's path buffers, the game list, and the clock
// that paces the fields. Those layers are built after this one; the virtual machine manager
// installs one implementation with GSDumpReplayer::SetLinks.
class GSDumpReplayerLinks
{
public:
  virtual ~GSDumpReplayerLinks();

  // Makes the replayer's Cpu* operations the EE execution provider, with the IOP interpreter
  // and the VU0 and VU1 interpreters; the second clears all four.
  virtual void InstallReplayerProviders() = 0;
  virtual void ClearProviders() = 0;
  // Speed factor; 0 is unlimited.
  virtual float CurrentTargetSpeed() = 0;
  virtual void HandleGuestVsync() = 0;
  virtual bool ShouldStopExecution() = 0;

  virtual GSPrivilegedRegs& EERegisters() = 0;
  // Appends size bytes to the path's packet buffer and advances the path's read offset past
  // them, with the offset the bytes start at; false, with nothing appended, when the buffer
  // cannot hold them.
  virtual bool AppendGifPathPacket(uint32_t path, const uint8_t* data, uint32_t size, uint32_t* offset) = 0;
  // The serial of the first game list entry with the CRC, or empty.
  virtual std::string LookupSerialByCRC(uint32_t crc) = 0;

  // The performance counter and the waits of the field pacing.
  virtual uint64_t TicksPerSecond();
  virtual uint64_t CurrentTicks();
  virtual void SleepMs(uint32_t milliseconds);
  virtual void SpinForHalfMicrosecond();
};
