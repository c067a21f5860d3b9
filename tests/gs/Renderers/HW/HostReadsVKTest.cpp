// Local-to-host transfers after draws on the hardware renderer over the processor's Vulkan driver,
// compared with the software renderer: whatever the transfer's size and start, it returns what
// the draws wrote, in the frame and in the depth buffer.
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

#include <bit>
#include <string>

namespace {

// The frame and the depth buffer 16 pages wide: a transfer of 1024 x 1024 PSMCT32 pixels from
// block 0 is all of local memory, and the depth buffer lies in its second half.
constexpr uint32_t kReadBw = 16, kReadZbp = 0x100;

struct ReadCase
{
  std::string name;
  uint32_t sbp;
  uint32_t sbw;
  uint32_t width;
  uint32_t height;
  // The sprite writes depth, and a second draw writes depth alone.
  bool depth = false;
  // The read follows a second field instead of the draws' own.
  bool next_field = false;
};

// A flat 64 x 64 sprite at (0, 0) into a PSMCT32 frame at block 0, with depth: writing Z32 depth
// there and at (64, 0) of its own buffer, then the host reads.
RendererRun SpriteThenRead(const ReadCase& c)
{
  RendererRun run;
  run.regs = DisplayFrameRegs(kReadBw, GSPsm::C_32, kHeight);
  GifStream field;
  field.Writes({{kFrame1, Frame(0, kReadBw, GSPsm::C_32)},
                {kZbuf1, kReadZbp | (c.depth ? 0 : uint64_t{1} << 32)},
                {kScissor1, Scissor(0, 1023, 0, 1023)},
                {kXyoffset1, 0},
                {kTest1, uint64_t{1} << 16 | uint64_t{1} << 17},
                {kPrim, kSprite}});
  const uint64_t q = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
  field.Writes({{kRgbaq, 0x44332211 | q},
                {kXyz2, XyzReg(0, 0, 0x00ABCDEF)},
                {kXyz2, XyzReg(64 * 16, 64 * 16, 0x00ABCDEF)}});
  // The depth buffer's second draw lies where the frame has nothing, so only the depth target
  // holds it.
  if (c.depth)
    field.Writes({{kFrame1, Frame(0, kReadBw, GSPsm::C_32, 0xFFFFFFFF)},
                 {kXyz2, XyzReg(64 * 16, 0, 0x00123456)},
                 {kXyz2, XyzReg(128 * 16, 64 * 16, 0x00123456)}});
  run.fields = {field};
  if (c.next_field)
    run.fields.push_back(GifStream().Writes({{kPrim, 0}}));
  run.reads = {{run.fields.size() - 1, BitBlt(c.sbp, c.sbw, GSPsm::C_32, 0, 0, 0), TrxPos(0, 0, 0, 0),
                TrxReg(c.width, c.height)}};
  return run;
}

class HostReadsVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(HostReadsVK, TransfersOfAnySizeReturnWhatTheDrawsWrote)
{
  const ReadCase cases[] = {
    {"64 x 64", 0, kReadBw, 64, 64},
    {"half of memory", 0, kReadBw, 1024, 512},
    {"past half of memory", 0, kReadBw, 1024, 544},
    {"all of memory", 0, kReadBw, 1024, 1024},
    {"10 pages wide", 0, 10, 640, 1024},
    {"from block 32, past half", 32, kReadBw, 1024, 544},
    {"from block 32, all of memory", 32, kReadBw, 1024, 1024},
    {"all of memory after a second field", 0, kReadBw, 1024, 1024, false, true},
    {"with depth, past half of memory", 0, kReadBw, 1024, 544, true},
    {"with depth, all of memory", 0, kReadBw, 1024, 1024, true},
    {"with depth, 10 pages wide", 0, 10, 640, 1024, true},
    {"with depth, from block 32, all of memory", 32, kReadBw, 1024, 1024, true},
    {"with depth, all of memory after a second field", 0, kReadBw, 1024, 1024, true, true},
  };
  for (const ReadCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(SpriteThenRead(c));
  }
}
