#include "GSStreamGenerator.h"

#include "GSReference.h"

#include "vemux/GS/GSPsm.h"

#include <bit>

namespace {

constexpr uint32_t kBases[] = {0, 0x800, 0x1000, 0x2000, 0x3000};
constexpr uint32_t kWidths[] = {1, 2, 4, 10};
constexpr uint32_t kTextureFormats[] = {GSPsm::C_32, GSPsm::C_24, GSPsm::C_16, GSPsm::P_8,
                                        GSPsm::P_4,  GSPsm::P_8H, GSPsm::Z_32};
// Every register a game writes through A+D or REGLIST, the vertex registers and the transfer
// registers included; 0x60 has no handler.
constexpr uint8_t kRegisters[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D,
                                  0x14, 0x15, 0x16, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x22, 0x34, 0x36, 0x3B, 0x3D,
                                  0x3F, 0x40, 0x41, 0x42, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4C, 0x4D,
                                  0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x60};
// PACKED descriptors, the vertex ones more than once.
constexpr uint8_t kDescriptors[] = {0x1, 0x1, 0x2, 0x2, 0x3, 0x4, 0x4, 0x5, 0x5, 0xA, 0xC,
                                    0xD, 0x0, 0x6, 0x8, 0xE, 0xE, 0xF, 0xB};
constexpr uint8_t kRegListRegisters[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x0A, 0x0C, 0x0D, 0x3F, 0x0E, 0x0F};

} // namespace

uint8_t GSStreamGenerator::AnyRegister()
{
  return Pick(kRegisters);
}

uint64_t GSStreamGenerator::Position()
{
  // Mostly on the 640 x 448 frame, sometimes beyond the scissor.
  const uint64_t x = Chance(90) ? Below(640 * 16) : Below(0x10000);
  const uint64_t y = Chance(90) ? Below(448 * 16) : Below(0x10000);
  return x | y << 16;
}

uint32_t GSStreamGenerator::QBits()
{
  const uint32_t kind = Below(20);
  if (kind == 0)
    return 0;
  if (kind == 1)
    return 0x7FC00000 | Below(0x400000);
  if (kind == 2)
    return 0x80000000;
  if (kind == 3)
    return static_cast<uint32_t>(rng_());
  return std::bit_cast<uint32_t>(0.25f + static_cast<float>(Below(1000)) / 250.0f);
}

uint64_t GSStreamGenerator::RegisterValue(uint8_t address)
{
  const uint64_t any = uint64_t{rng_()} | uint64_t{rng_()} << 32;
  auto coordinate = [&]() { return std::bit_cast<uint32_t>(static_cast<float>(Below(1500)) / 1000.0f - 0.25f); };
  switch (address)
  {
    case 0x00:  // PRIM: any type and attributes, textured more often than not
      return Below(8) | (any & 0x7E8) | (Chance(60) ? 0x10u : 0u);
    case 0x01: return (any & 0xFFFFFFFF) | uint64_t{QBits()} << 32;
    case 0x02: return coordinate() | uint64_t{coordinate()} << 32;
    case 0x03: return Below(0x4000) | uint64_t{Below(0x4000)} << 16;
    case 0x04:
    case 0x0C: return Position() | uint64_t{Below(0x1000000)} << 32 | (any & 0xFF00000000000000);
    case 0x05:
    case 0x0D: return Position() | (any & 0xFFFFFFFF00000000);
    case 0x06:
    case 0x07:
      return Pick(kBases) | uint64_t{Pick(kWidths)} << 14 | uint64_t{Pick(kTextureFormats)} << 20 |
             uint64_t{3 + Below(7)} << 26 | uint64_t{3 + Below(7)} << 30 | (any & (7ull << 34)) |
             uint64_t{Chance(50) ? 0x3800u : 0x3900u} << 37 | uint64_t{Chance(50) ? 0u : 2u} << 51 |
             uint64_t{Below(16)} << 56 | uint64_t{Below(6)} << 61;
    case 0x08:
    case 0x09:
      return Below(4) | Below(4) << 2 | uint64_t{Below(256)} << 4 | uint64_t{Below(256)} << 14 |
             uint64_t{Below(256)} << 24 | uint64_t{Below(256)} << 34;
    case 0x0A: return any & 0xFF00000000000000;
    case 0x14:
    case 0x15: return (any & 0xFFF00180061) | Below(4) << 2 | Below(6) << 6;
    case 0x16: return any & 0xFFFFFFF000000000;
    case 0x18:
    case 0x19: return Chance(70) ? 0 : uint64_t{Below(64) * 16} | uint64_t{Below(64) * 16} << 32;
    case 0x1A: return Chance(80) ? 1 : 0;
    case 0x1B: return any & 0x7F8;
    case 0x1C: return any & 0x3FFFFF;
    case 0x22: return Below(4);
    case 0x3B: return any & 0xFF000080FF;
    case 0x3D: return any & 0xFFFFFF;
    case 0x40:
    case 0x41:
    {
      // Mostly the whole frame, sometimes part of it, rarely nothing.
      if (Chance(70))
        return Scissor(0, 639, 0, 447);
      if (Chance(90))
      {
        const uint32_t x0 = Below(320), y0 = Below(224);
        return Scissor(x0, x0 + Below(320), y0, y0 + Below(224));
      }
      return Scissor(Below(640), Below(640), Below(448), Below(448));
    }
    case 0x42: return any & 0xFF000000FF;
    case 0x45:
    case 0x46:
    case 0x49:
    case 0x4A: return Below(2);
    case 0x47:
    case 0x48: return Chance(50) ? 0x50000 | (any & 0x1) : any & 0x7FFFF;
    case 0x4C:
    case 0x4D:
      return Frame(Pick(kBases) / 32, Pick(kWidths), Chance(80) ? GSPsm::C_32 : GSPsm::C_16,
                   Chance(85) ? 0 : static_cast<uint32_t>(any));
    case 0x4E:
    case 0x4F: return Pick(kBases) / 32 | uint64_t{0x30 | Below(3)} << 24 | uint64_t{Chance(80) ? 0u : 1u} << 32;
    case 0x50:
      return BitBlt(Pick(kBases), Pick(kWidths), Pick(gsref::kTransferFormats), Pick(kBases), Pick(kWidths),
                    Pick(gsref::kTransferFormats));
    case 0x51: return TrxPos(Below(128), Below(64), Below(128), Below(64), Below(4));
    case 0x52: return TrxReg(1 + Below(64), 1 + Below(32));
    case 0x53: return Below(4);
    default: return any;
  }
}

void GSStreamGenerator::PackedQword(GifStream& s, uint8_t descriptor)
{
  const uint64_t any = uint64_t{rng_()} | uint64_t{rng_()} << 32;
  const uint64_t adc = Chance(15) ? 1ull << 47 : 0;
  switch (descriptor)
  {
    case GIFPackedReg::PRIM: s.Qword(RegisterValue(0x00), any); break;
    case GIFPackedReg::RGBA: s.Qword(any, any ^ 0x5A5A5A5A5A5A5A5A); break;
    case GIFPackedReg::STQ: s.Qword(RegisterValue(0x02), QBits() | (any & 0xFFFFFFFF00000000)); break;
    case GIFPackedReg::UV: s.Qword(Below(0x4000) | uint64_t{Below(0x4000)} << 32, any); break;
    case GIFPackedReg::XYZF2:
    case GIFPackedReg::XYZF3:
    {
      const uint64_t p = Position();
      s.Qword((p & 0xFFFF) | (p >> 16) << 32, uint64_t{Below(0x1000000)} << 4 | uint64_t{Below(256)} << 36 | adc);
      break;
    }
    case GIFPackedReg::XYZ2:
    case GIFPackedReg::XYZ3:
    {
      const uint64_t p = Position();
      s.Qword((p & 0xFFFF) | (p >> 16) << 32, (any & 0xFFFFFFFF) | adc);
      break;
    }
    case GIFPackedReg::TEX0_1:
    case GIFPackedReg::TEX0_2: s.Qword(RegisterValue(0x06), 0); break;
    case GIFPackedReg::CLAMP_1:
    case GIFPackedReg::CLAMP_2: s.Qword(RegisterValue(0x08), 0); break;
    case GIFPackedReg::FOG: s.Qword(any, uint64_t{Below(256)} << 36); break;
    case GIFPackedReg::A_D:
    {
      // An address of 0x80 or more reaches the register 0x80 below it.
      const uint8_t address = AnyRegister();
      s.Qword(RegisterValue(address), address | (Chance(5) ? 0x80u : 0u));
      break;
    }
    default: s.Qword(any, any); break;
  }
}

void GSStreamGenerator::RegisterWrites(GifStream& s)
{
  // NREG 1 with one loop per write, or several A+D registers per loop.
  const bool wide = Chance(30);
  const uint32_t n = wide ? 1 + Below(2) : 1 + Below(8);
  const uint32_t per_loop = wide ? 1 + Below(16) : 1;
  s.Tag(n, GifStream::kPacked, std::vector<uint8_t>(per_loop, GIFPackedReg::A_D));
  for (uint32_t i = 0; i < n * per_loop; i++)
    PackedQword(s, GIFPackedReg::A_D);
}

void GSStreamGenerator::PackedVertices(GifStream& s)
{
  // Often a change of the drawing state first, which closes or keeps the queued draw.
  if (Chance(50))
  {
    constexpr uint8_t kDrawingState[] = {0x00, 0x06, 0x08, 0x14, 0x18, 0x40, 0x42, 0x47, 0x4C, 0x4E, 0x3F};
    std::vector<std::pair<uint8_t, uint64_t>> writes;
    for (uint32_t k = 1 + Below(3); k > 0; k--)
    {
      const uint8_t address = Pick(kDrawingState);
      writes.push_back({address, RegisterValue(address)});
    }
    s.Writes(writes);
  }
  std::vector<uint8_t> regs;
  switch (Below(5))
  {
    case 0: regs = {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZF2}; break;
    case 1: regs = {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZ2}; break;
    case 2:
      for (uint32_t k = Chance(50) ? 3 : 4; k > 0; k--)
        regs.insert(regs.end(), {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZF2});
      break;
    default:
      for (uint32_t k = 1 + Below(7); k > 0; k--)
        regs.push_back(Pick(kDescriptors));
      break;
  }
  const uint32_t nloop = 1 + Below(regs.size() > 8 ? 20 : 60);
  const bool pre = Chance(30);
  s.Tag(nloop, GifStream::kPacked, regs, pre, static_cast<uint32_t>(RegisterValue(0x00)));
  for (uint32_t i = 0; i < nloop; i++)
  {
    for (uint8_t r : regs)
      PackedQword(s, r);
  }
}

void GSStreamGenerator::RegList(GifStream& s)
{
  std::vector<uint8_t> regs;
  for (uint32_t k = 1 + Below(6); k > 0; k--)
    regs.push_back(Pick(kRegListRegisters));
  const uint32_t nloop = 1 + Below(12);
  s.Tag(nloop, GifStream::kRegList, regs, Chance(20), static_cast<uint32_t>(RegisterValue(0x00)));
  std::vector<uint64_t> words;
  for (uint32_t i = 0; i < nloop; i++)
  {
    for (uint8_t r : regs)
      words.push_back(RegisterValue(r));
  }
  s.Words(words);
}

void GSStreamGenerator::Upload(GifStream& s)
{
  const uint32_t psm = Pick(gsref::kTransferFormats);
  const uint32_t w = 1 + Below(24), h = 1 + Below(12);
  s.Writes({{0x50, BitBlt(0, 0, 0, Pick(kBases), Pick(kWidths), psm)},
            {0x51, TrxPos(0, 0, Below(100), Below(64))},
            {0x52, TrxReg(w, h)},
            {0x53, 0}});
  const uint32_t bytes = (w * h * static_cast<uint32_t>(gsref::TransferBits(psm)) + 7) / 8;
  uint32_t qwords = (bytes + 15) / 16;
  // Sometimes more data than the rectangle holds, sometimes less.
  if (Chance(10))
    qwords += 1 + Below(2);
  else if (Chance(10) && qwords > 1)
    qwords -= 1;
  while (qwords > 0)
  {
    const uint32_t n = Chance(50) ? qwords : 1 + Below(qwords);
    if (Chance(10) && n <= 4)
    {
      // The same data through HWREG, eight bytes at a time.
      std::vector<std::pair<uint8_t, uint64_t>> writes;
      for (uint32_t i = 0; i < 2 * n; i++)
        writes.push_back({0x54, uint64_t{rng_()} | uint64_t{rng_()} << 32});
      s.Writes(writes);
    }
    else
    {
      s.Tag(n, GifStream::kImage, {});
      for (uint32_t i = 0; i < n; i++)
        s.Qword(uint64_t{rng_()} | uint64_t{rng_()} << 32, uint64_t{rng_()} | uint64_t{rng_()} << 32);
    }
    qwords -= n;
    // Other registers between the pieces of an upload.
    if (qwords > 0 && Chance(20))
      RegisterWrites(s);
  }
}

void GSStreamGenerator::Move(GifStream& s)
{
  s.Writes({{0x50, RegisterValue(0x50)}, {0x51, RegisterValue(0x51)}, {0x52, RegisterValue(0x52)}, {0x53, 2}});
}

void GSStreamGenerator::DroppedImage(GifStream& s)
{
  s.Writes({{0x53, Chance(50) ? 1u : 3u}});
  const uint32_t n = 1 + Below(4);
  s.Tag(n, GifStream::kImage, {});
  for (uint32_t i = 0; i < n; i++)
    s.Qword(rng_(), rng_());
}

GifStream GSStreamGenerator::Make(uint32_t qwords)
{
  GifStream s;
  // In both contexts a frame, a depth buffer and a scissor to draw into, then anything.
  s.Writes({{0x4C, Frame(0, 10, GSPsm::C_32)}, {0x4E, 0x30000040}, {0x40, Scissor(0, 639, 0, 447)}, {0x18, 0},
            {0x4D, Frame(0x40, 10, GSPsm::C_32)}, {0x4F, 0x30000080}, {0x41, Scissor(0, 639, 0, 447)}, {0x19, 0}});
  while (s.qwords() < qwords)
  {
    const uint32_t kind = Below(100);
    if (kind < 20)
      RegisterWrites(s);
    else if (kind < 70)
      PackedVertices(s);
    else if (kind < 80)
      RegList(s);
    else if (kind < 90)
      Upload(s);
    else if (kind < 93)
      Move(s);
    else if (kind < 96)
      DroppedImage(s);
    else
      s.Tag(0, GifStream::kPacked, {GIFPackedReg::A_D}, Chance(50), static_cast<uint32_t>(RegisterValue(0x00)));
  }
  return s;
}
