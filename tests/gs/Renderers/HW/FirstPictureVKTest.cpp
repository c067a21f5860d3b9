// Uploaded fields shown through the hardware renderer on the processor's Vulkan driver: local
// memory and the picture equal the software renderer's.
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"

namespace {

enum Circuits
{
  kCircuit1 = 1,
  kCircuit2 = 2,
  kMerged = 3,
};

struct PictureCase
{
  const char* name;
  uint32_t psm;
  Circuits circuits;
  bool interlaced;
  uint32_t fbp; // frame page of circuit 1's buffer
};

constexpr PictureCase kPictureCases[] = {
  {"C32 circuit 1 interlaced", GSPsm::C_32, kCircuit1, true, 0},
  {"C24 circuit 1 interlaced", GSPsm::C_24, kCircuit1, true, 0},
  {"C16 circuit 1 interlaced", GSPsm::C_16, kCircuit1, true, 0},
  {"C32 circuit 2 progressive", GSPsm::C_32, kCircuit2, false, 0},
  {"C16 circuit 2 progressive", GSPsm::C_16, kCircuit2, false, 0},
  {"C32 both circuits merged", GSPsm::C_32, kMerged, true, 0},
  {"C24 both circuits merged", GSPsm::C_24, kMerged, false, 0},
  {"C24 circuit 2 progressive", GSPsm::C_24, kCircuit2, false, 0},
  // 140 pages from page 0x1F0: the buffer wraps past block 0x3FFF.
  {"C32 buffer wrapping past the end of memory", GSPsm::C_32, kCircuit1, true, 0x1F0},
};

RendererRun UploadRun(const PictureCase& c)
{
  constexpr uint32_t kWidth = 640, kHeight = 448, kBw = 10;
  RendererRun run;
  GSPrivilegedRegs& regs = run.regs;
  const uint64_t display = 636 | uint64_t{50} << 12 | uint64_t{3} << 23 | uint64_t{2559} << 32 |
                           uint64_t{(c.interlaced ? kHeight : kHeight / 2) - 1} << 44;
  const uint32_t fbp2 = (c.fbp + 150) & 0x1FF; // circuit 2's own buffer when both show
  regs.SMODE1 = uint64_t{4} << 3 | uint64_t{2} << 13;
  regs.SMODE2 = c.interlaced ? 1 : 0;
  regs.DISPLAY1 = display;
  regs.DISPLAY2 = display;
  regs.DISPFB1 = c.fbp | uint64_t{kBw} << 9 | uint64_t{c.psm} << 15;
  regs.DISPFB2 = (c.circuits == kMerged ? fbp2 : c.fbp) | uint64_t{kBw} << 9 | uint64_t{c.psm} << 15;
  // Both circuits blend at half strength in the merge; a single circuit shows opaque.
  regs.PMODE = c.circuits | 1 << 2 | (c.circuits == kMerged ? 0 : 1 << 5) | 0x80 << 8;

  const uint32_t height = c.interlaced ? kHeight : kHeight / 2;
  const std::vector<uint8_t> first = RandomBytes(size_t{kWidth} * height * BytesPerPixel(c.psm), 7);
  const std::vector<uint8_t> second = RandomBytes(first.size(), 8);
  GifStream field0, field1;
  AppendUpload(field0, c.fbp * 32, kBw, c.psm, 0, 0, kWidth, height, first);
  if (c.circuits == kMerged)
    AppendUpload(field0, fbp2 * 32, kBw, c.psm, 0, 0, kWidth, height, second);
  // The next field uploads a new picture over part of the old one.
  AppendUpload(field1, c.fbp * 32, kBw, c.psm, 64, 32, 256, 128,
               std::vector<uint8_t>(second.begin(), second.begin() + 256 * 128 * BytesPerPixel(c.psm)));
  run.fields = {field0, field1};
  return run;
}

class FirstPictureVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(FirstPictureVK, UploadedFieldsShowAsOnTheSoftwareRenderer)
{
  for (const PictureCase& c : kPictureCases)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(UploadRun(c));
  }
}
