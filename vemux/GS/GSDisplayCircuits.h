#pragma once

#include "vemux/GS/GSLocalMemory.h"

#include <cstdint>

// Video modes as the privileged registers select them.
enum class GSDisplayMode : int32_t
{
  Unknown = 0,
  NTSC = 1,
  PAL = 2,
  VESA = 3,
  P480 = 4,
  P720 = 5,
  I1080 = 6,
};

struct GSDisplaySize
{
  int32_t width, height;
};

// One of the two read circuits.
struct GSDisplayCircuit
{
  uint8_t enabled;
  uint32_t fbp, fbw, psm;
  uint32_t dby, dbx;
  // fbp | fbw << 9 | psm << 15, and dbx | dby << 11, as they were before the last update.
  uint32_t previous_dispfb[2];
  int32_t previous_position[2];
  int32_t dx, dy;
  // Where the circuit's picture lies on the output, in output pixels.
  GSRect output_rect;
  int32_t magnification[2];
  int32_t previous_offset[2];
  // The read origin in the frame buffer (DBX, DBY, wrapped at 2048).
  int32_t framebuffer_offset[2];
  // The frame-buffer area read, in frame-buffer pixels.
  GSRect read_rect;
};

// The two display circuits decoded from the privileged registers at every field. The mode is
// stored as GSDisplayMode - 1 (-1 unknown) and indexes the mode tables.
struct GSDisplayCircuits
{
  int32_t mode;
  uint32_t interlaced;
  uint32_t ffmd;
  uint8_t same_source;
  uint8_t fields_alternate;
  GSDisplayCircuit circuit[2];

  void SetVideoMode(GSDisplayMode display_mode);
  void SetEnables(uint64_t pmode, uint64_t smode2, bool alternate);
  void SetCircuitRegisters(int index, uint64_t display, uint64_t dispfb);
  void CheckSameSource();
  bool SharesSource() const;
  // Some circuit reads past 2047 in x or y.
  bool FramebufferWraps() const;
  GSDisplaySize OutputResolution() const;
  // A circuit's read rectangle, or for -1 the union of both.
  GSRect DisplayRect(int index) const;
  uint16_t SourceBitsPerPixel() const;
  // The width and height of frame buffer a circuit (or for -1 both) needs.
  GSDisplaySize FramebufferRect(int index) const;
  void ComputeFramebufferOffsets(bool scanmask_active, uint64_t dispfb1, uint64_t dispfb2);
  void StripFramebufferOffset(int index);
  void ComputeDisplayOffsets(bool scanmask_active);
};
