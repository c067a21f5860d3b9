// Walks GIF tags and their data, keeping the parse state between calls so that a packet may be
// split at any quadword.
#include "vemux/GS/GSState.h"

#include "vemux/GS/Renderers/Common/GSDumpBase.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kQword = 16;

const uint64_t* Qword(const uint8_t* p)
{
  return reinterpret_cast<const uint64_t*>(p);
}

bool RepeatsTriplet(const uint8_t* regs, uint32_t count, uint8_t last)
{
  for (uint32_t i = 0; i < count; i += 3)
  {
    if (regs[i] != GIFPackedReg::STQ || regs[i + 1] != GIFPackedReg::RGBA || regs[i + 2] != last)
      return false;
  }
  return true;
}

} // namespace

bool GSDecodeGifTag(GSGifPath& path, const GIFPacketTag& tag)
{
  path.tag = tag.U64[0];
  path.nloop = static_cast<uint32_t>(tag.NLOOP);
  if (path.nloop == 0)
    return false;

  path.nreg = tag.NREG ? static_cast<uint32_t>(tag.NREG) : 16;
  std::memset(path.regs, 0, sizeof(path.regs));
  for (uint32_t i = 0; i < path.nreg; i++)
    path.regs[i] = static_cast<uint8_t>((tag.U64[1] >> (4 * i)) & 0xF);
  path.reg = 0;
  path.run = kGSGifRunGeneral;

  if (tag.FLG == 0)
  {
    // Whole tags of the common vertex layouts go to one run handler call.
    if (std::all_of(path.regs, path.regs + path.nreg, [](uint8_t r) { return r == GIFPackedReg::A_D; }))
    {
      path.run = kGSGifRunAddressData;
    }
    else if (path.nreg == 3 && RepeatsTriplet(path.regs, 3, GIFPackedReg::XYZ2))
    {
      path.run = kGSGifRunXYZ;
    }
    else if ((path.nreg == 3 || path.nreg == 9 || path.nreg == 12) &&
             RepeatsTriplet(path.regs, path.nreg, GIFPackedReg::XYZF2))
    {
      path.run = kGSGifRunXYZF;
      path.nloop *= path.nreg / 3;
      path.nreg = 3;
      std::memset(path.regs + 3, 0, sizeof(path.regs) - 3);
    }
  }
  return true;
}

void GSState::ReadTag(GSGifPath& path, const uint8_t* p)
{
  GIFPacketTag tag;
  std::memcpy(&tag, p, sizeof(tag));
  if (!GSDecodeGifTag(path, tag))
    return;
  q = 1.0f;
  if (tag.PRE && tag.FLG == 0)
    WritePrim(tag.PRIM);
}

void GSState::TransferPackets(const uint8_t* data, uint32_t qwords)
{
  GSGifPath& path = gif_paths[3];
  const uint8_t* p = data;
  uint32_t n = qwords;
  while (n > 0)
  {
    if (path.nloop == 0)
    {
      ReadTag(path, p);
      p += kQword;
      n--;
      continue;
    }
    switch ((path.tag >> 58) & 3)
    {
      case 0: TransferPacked(path, p, n); break;
      case 1: TransferRegList(path, p, n); break;
      default: TransferImage(path, p, n); break;
    }
  }
  if (dump && qwords > 0)
    dump->AddTransferPacket(3, data, size_t{qwords} * kQword);
}

void GSState::TransferImage(GSGifPath& path, const uint8_t*& p, uint32_t& n)
{
  const uint32_t k = std::min(path.nloop, n);
  switch (env.TRXDIR.XDIR)
  {
    case 0: WriteTransferData(p, static_cast<int>(k * kQword)); break;
    case 2: MoveLocalToLocal(); break;
    default: break;  // nothing to receive: the data are dropped
  }
  p += k * kQword;
  n -= k;
  path.nloop -= k;
}

void GSState::TransferRegList(GSGifPath& path, const uint8_t*& p, uint32_t& n)
{
  const uint64_t* words = Qword(p);
  const uint32_t available = n * 2;
  uint32_t used = 0;
  while (used < available && path.nloop > 0)
  {
    reg_handlers[path.regs[path.reg] & 0x7F](*this, words + used);
    used++;
    if (++path.reg == path.nreg)
    {
      path.reg = 0;
      path.nloop--;
    }
  }
  // An odd number of registers leaves the padding half of the last quadword unread.
  const uint32_t consumed = (used + 1) / 2;
  p += consumed * kQword;
  n -= consumed;
}

void GSState::TransferPacked(GSGifPath& path, const uint8_t*& p, uint32_t& n)
{
  auto one_register = [&]() {
    packed_handlers[path.regs[path.reg]](*this, Qword(p));
    p += kQword;
    n--;
    if (++path.reg == path.nreg)
    {
      path.reg = 0;
      path.nloop--;
    }
  };

  // Finish a loop that the end of the previous call cut.
  while (path.reg != 0 && n > 0)
    one_register();
  if (path.nloop == 0 || n == 0)
    return;

  const uint32_t total = path.nloop * path.nreg;
  if (total > n)
  {
    while (n > 0)
      one_register();
    return;
  }

  switch (path.run)
  {
    case kGSGifRunAddressData:
      for (uint32_t i = 0; i < total; i++)
        reg_handlers[p[i * kQword + 8] & 0x7F](*this, Qword(p + i * kQword));
      break;
    case kGSGifRunXYZF: packed_run_xyzf_handler(*this, Qword(p), total); break;
    case kGSGifRunXYZ: packed_run_xyz_handler(*this, Qword(p), total); break;
    default:
      for (uint32_t i = 0, r = 0; i < total; i++)
      {
        packed_handlers[path.regs[r]](*this, Qword(p + i * kQword));
        if (++r == path.nreg)
          r = 0;
      }
      break;
  }
  p += total * kQword;
  n -= total;
  path.nloop = 0;
}

void GSState::ResetGifPaths(uint32_t mask)
{
  if (mask & 1)
  {
    std::memset(&gif_paths[0], 0, sizeof(GSGifPath));
    std::memset(&gif_paths[3], 0, sizeof(GSGifPath));
  }
  if (mask & 2)
    std::memset(&gif_paths[1], 0, sizeof(GSGifPath));
  if (mask & 4)
    std::memset(&gif_paths[2], 0, sizeof(GSGifPath));
  env.TRXDIR.XDIR = 3;
  q = 1.0f;
}
