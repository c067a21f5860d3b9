#include "IpuMoviePlayer.h"

#include "vemux/EE/EeHwAccess.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/IPU/IpuRegisters.h"
#include "vemux/IPU/IpuState.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kOutPort = 0x10007000;
constexpr uint32_t kInPort = 0x10007010;
constexpr uint32_t kMaxSteps = 100000;
constexpr uint8_t kSequenceEnd[4] = {0, 0, 1, 0xB7};

constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr uint8_t kAlternate[64] = {0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
                                    41, 33, 26, 18, 3,  11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
                                    51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
                                    53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};
constexpr uint8_t kDefaultIntra[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                       19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                       22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                       26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

uint32_t Cmd(uint32_t code, uint32_t options = 0)
{
  return (code << 28) | options;
}

} // namespace

IpuMoviePlayer::IpuMoviePlayer(std::vector<uint8_t> stream, uint32_t chunk_seed, uint32_t max_chunk)
  : m_stream(std::move(stream)), m_random(chunk_seed), m_chunked(chunk_seed != 0), m_max_chunk(max_chunk)
{
  // A stream that stops without a sequence end code gets one, so the start-code search after the
  // last macroblock ends; zero padding lets the last commands see 32 bits past the end.
  if (m_stream.size() < 4 || !std::equal(kSequenceEnd, kSequenceEnd + 4, m_stream.end() - 4))
    m_stream.insert(m_stream.end(), kSequenceEnd, kSequenceEnd + 4);
  m_stream.resize((m_stream.size() + 15) / 16 * 16 + 32, 0);
}

uint32_t IpuMoviePlayer::Position()
{
  const uint32_t bp = eeHwRead32<2>(IpuReg::Bp);
  return 128 * (m_fed - ((bp >> 8) & 0xF) - ((bp >> 16) & 3)) + (bp & 0x7F);
}

void IpuMoviePlayer::Reposition(uint32_t bit)
{
  eeHwWrite32<2>(IpuReg::Cmd, Cmd(kIpuBclr, bit % 128));
  m_fed = bit / 128;
}

void IpuMoviePlayer::Feed()
{
  const uint32_t room = 8 - (eeHwRead32<2>(IpuReg::Ctrl) & 0xF);
  uint32_t n = room;
  if (m_chunked)
    n = std::min(room, static_cast<uint32_t>(m_random() % m_max_chunk + 1));
  for (uint32_t i = 0; i < n; i++, m_fed++)
  {
    // Past the end of the stream the FIFO gets sequence end codes, as a player that has run out
    // of data would, so that any search through a damaged stream ends.
    u128 q;
    if ((m_fed + 1) * 16 <= m_stream.size())
      std::memcpy(&q, m_stream.data() + m_fed * 16, 16);
    else
      for (int word = 0; word < 4; word++)
        std::memcpy(q.u8 + 4 * word, kSequenceEnd, 4);
    eeHwWrite128<7>(kInPort, &q);
  }
}

void IpuMoviePlayer::Drain()
{
  while (ipuCtrl() & IpuCtrl::OfcMask)
  {
    const u128 q = eeHwRead128<7>(kOutPort);
    m_out.insert(m_out.end(), q.u8, q.u8 + 16);
  }
}

bool IpuMoviePlayer::Command(uint32_t command)
{
  if (!m_chunked)
    Feed();
  eeHwWrite32<2>(IpuReg::Cmd, command);
  for (uint32_t step = 0; step < kMaxSteps; step++)
  {
    Drain();
    if (!(ipuCtrl() & IpuCtrl::Busy))
      return true;
    Feed();
    ipuProcessEvent();
  }
  m_error = "command " + std::to_string(command >> 28) + " never ended (step " + std::to_string(ipuCommand.resume[0]) +
            ", block " + std::to_string(ipuCommand.resume[1]) + ", OFC " + std::to_string((ipuCtrl() >> 4) & 15) +
            ", IFC " + std::to_string(ipuBitstream.inCount) + ")";
  return false;
}

uint32_t IpuMoviePlayer::Peek32()
{
  Command(Cmd(kIpuFdec));
  return eeHwRead32<2>(IpuReg::Cmd);
}

void IpuMoviePlayer::Skip(uint32_t bits)
{
  while (bits)
  {
    const uint32_t n = std::min(bits, 63u);
    Command(Cmd(kIpuFdec, n));
    bits -= n;
  }
}

uint32_t IpuMoviePlayer::Get(uint32_t bits)
{
  const uint32_t value = Peek32() >> (32 - bits);
  Skip(bits);
  return value;
}

uint32_t IpuMoviePlayer::Vdec(uint32_t table)
{
  Command(Cmd(kIpuVdec, table << 26));
  return eeHwRead32<2>(IpuReg::Cmd);
}

int32_t IpuMoviePlayer::NextStartCode()
{
  const uint32_t misaligned = Position() % 8;
  if (misaligned)
    Skip(8 - misaligned);
  while (Position() / 8 + 4 <= m_stream.size() - 32)
  {
    const uint32_t v = Peek32();
    if ((v >> 8) == 1)
      return static_cast<int32_t>(v & 0xFF);
    Skip(8);
  }
  return -1;
}

// Loads a matrix given in natural order, laid out in the order of the current scan, since the IPU
// weights coefficients by scan position.
void IpuMoviePlayer::LoadMatrix(const uint8_t* natural, bool non_intra)
{
  const uint8_t* scan = m_alternate ? kAlternate : kZigzag;
  uint8_t ordered[64];
  for (int i = 0; i < 64; i++)
    ordered[i] = natural[scan[i]];
  const uint32_t position = Position();
  eeHwWrite32<2>(IpuReg::Cmd, Cmd(kIpuBclr));
  for (int q = 0; q < 4; q++)
  {
    u128 value;
    std::memcpy(&value, ordered + 16 * q, 16);
    eeHwWrite128<7>(kInPort, &value);
  }
  eeHwWrite32<2>(IpuReg::Cmd, Cmd(kIpuSetiq, non_intra ? 1u << 27 : 0));
  Reposition(position);
}

// The intra and non-intra matrices that the stream loads, each after its flag bit, in zigzag order.
void IpuMoviePlayer::ReadMatrices()
{
  for (uint8_t* matrix : {m_intra, m_non_intra})
  {
    if (Get(1))
    {
      for (int i = 0; i < 64; i++)
        matrix[kZigzag[i]] = static_cast<uint8_t>(Get(8));
    }
  }
  m_loaded_scan = ~0u;
}

bool IpuMoviePlayer::SequenceHeader()
{
  Skip(32);
  m_width = Get(12);
  m_height = Get(12);
  Skip(4 + 4 + 18 + 1 + 10 + 1);
  std::copy(std::begin(kDefaultIntra), std::end(kDefaultIntra), m_intra);
  std::fill(std::begin(m_non_intra), std::end(m_non_intra), 16);
  ReadMatrices();
  m_mpeg1 = true;
  if (!m_width || !m_height || m_width > 1024 || m_height > 1024)
  {
    m_error = "picture size out of the player's range";
    return false;
  }
  return true;
}

void IpuMoviePlayer::Extension()
{
  Skip(32);
  const uint32_t id = Get(4);
  if (id == 1)
  {
    m_mpeg1 = false;
  }
  else if (id == 8)
  {
    Skip(16);
    m_idp = Get(2);
    Skip(2 + 1);
    m_fpfd = Get(1);
    Skip(1);
    m_qst = Get(1);
    m_ivf = Get(1);
    m_alternate = Get(1);
  }
  else if (id == 3)
  {
    ReadMatrices();
  }
}

bool IpuMoviePlayer::DecodeMacroblock(uint32_t flags, uint32_t qsc, bool dct_type, bool reset_dc)
{
  const bool intra = flags & 1;
  // Only the macroblock this command sends is kept.
  m_out.clear();
  if (!Command(Cmd(kIpuBdec, (intra ? 1u << 27 : 0) | (reset_dc ? 1u << 26 : 0) | (dct_type ? 1u << 25 : 0) |
                                 (qsc << 16))))
    return false;
  if (m_out.size() != 768)
  {
    m_error = "BDEC sent " + std::to_string(m_out.size()) + " bytes";
    return false;
  }
  return true;
}

void IpuMoviePlayer::PutMacroblock(IpuPicture& picture, uint32_t address, const IpuPicture* previous, bool add)
{
  const uint32_t mbw = (m_width + 15) / 16;
  const uint32_t mx = address % mbw, my = address / mbw;
  const auto* samples = reinterpret_cast<const int16_t*>(m_out.data());
  auto put = [&](std::vector<uint8_t>& plane, const std::vector<uint8_t>* base, uint32_t width, uint32_t height,
                 uint32_t size, uint32_t x0, uint32_t y0, const int16_t* from) {
    for (uint32_t y = 0; y < size; y++)
    {
      for (uint32_t x = 0; x < size; x++)
      {
        const uint32_t px = x0 + x, py = y0 + y;
        if (px >= width || py >= height)
          continue;
        int v = from[y * size + x];
        if (add)
          v += (*base)[py * width + px];
        plane[py * width + px] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    }
  };
  put(picture.y, previous ? &previous->y : nullptr, m_width, m_height, 16, mx * 16, my * 16, samples);
  put(picture.cb, previous ? &previous->cb : nullptr, m_width / 2, m_height / 2, 8, mx * 8, my * 8, samples + 256);
  put(picture.cr, previous ? &previous->cr : nullptr, m_width / 2, m_height / 2, 8, mx * 8, my * 8, samples + 320);
}

void IpuMoviePlayer::CopyMacroblock(IpuPicture& picture, uint32_t address, const IpuPicture& previous)
{
  m_out.assign(768, 0);
  PutMacroblock(picture, address, &previous, true);
}

// macroblock_address_increment with escapes and stuffing; 0 for a bad code.
uint32_t IpuMoviePlayer::AddressIncrement()
{
  uint32_t increment = 0;
  for (;;)
  {
    const uint32_t r = Vdec(0);
    const uint32_t v = r & 0xFFFF;
    if (v == 0x23)
      increment += 33;
    else if (v != 0x22)
      return r ? increment + v : 0;
  }
}

bool IpuMoviePlayer::IdecSlice(uint32_t code, IpuPicture& picture)
{
  const uint32_t mbw = (m_width + 15) / 16;
  Skip(32);
  const uint32_t qsc = Get(5);
  while (Get(1))
    Skip(8);
  const uint32_t increment = AddressIncrement();
  if (!increment)
  {
    m_error = "bad macroblock address increment";
    return false;
  }
  m_out.clear();
  if (!Command(Cmd(kIpuIdec, (qsc << 16) | (m_fpfd ? 0 : 1u << 24))))
    return false;
  if (ipuCtrl() & IpuCtrl::Ecd)
  {
    m_error = "IDEC found no start code after a slice";
    return false;
  }
  uint32_t address = (code - 1) * mbw + increment - 1;
  for (size_t offset = 0; offset + 1024 <= m_out.size(); offset += 1024, address++)
  {
    const uint32_t mx = address % mbw, my = address / mbw;
    for (uint32_t y = 0; y < 16 && my * 16 + y < m_height; y++)
    {
      for (uint32_t x = 0; x < 16 && mx * 16 + x < m_width; x++)
        std::memcpy(&picture.rgba[4 * ((my * 16 + y) * m_width + mx * 16 + x)], &m_out[offset + 4 * (y * 16 + x)], 4);
    }
  }
  return true;
}

bool IpuMoviePlayer::Slice(uint32_t code, IpuPicture& picture, const IpuPicture* previous)
{
  if (m_idec)
    return IdecSlice(code, picture);
  const uint32_t mbw = (m_width + 15) / 16;
  Skip(32);
  uint32_t qsc = Get(5);
  while (Get(1))
    Skip(8);
  int32_t address = static_cast<int32_t>((code - 1) * mbw) - 1;
  bool reset_dc = true;
  for (;;)
  {
    const uint32_t increment = AddressIncrement();
    if (!increment)
    {
      m_error = "bad macroblock address increment";
      return false;
    }
    for (uint32_t skipped = 1; skipped < increment; skipped++)
    {
      if (!previous)
      {
        m_error = "skipped macroblock in an intra picture";
        return false;
      }
      CopyMacroblock(picture, static_cast<uint32_t>(address) + skipped, *previous);
    }
    if (increment > 1)
      reset_dc = true;
    address += static_cast<int32_t>(increment);
    const uint32_t flags = Vdec(1) & 0xFFFF;
    if (!flags)
    {
      m_error = "bad macroblock type";
      return false;
    }
    bool dct_type = false;
    if (!m_fpfd)
    {
      if (flags & 8)
        Skip(2);
      if (flags & 3)
        dct_type = Get(1);
    }
    if (flags & 16)
      qsc = Get(5);
    if (flags & 8)
    {
      for (int component = 0; component < 2; component++)
      {
        if ((Vdec(2) & 0xFFFF) != 0)
        {
          m_error = "non-zero motion code";
          return false;
        }
      }
    }
    if (flags & 1)
    {
      if (!DecodeMacroblock(flags, qsc, dct_type, reset_dc))
        return false;
      PutMacroblock(picture, static_cast<uint32_t>(address), nullptr, false);
      reset_dc = false;
    }
    else
    {
      reset_dc = true;
      if (flags & 2)
      {
        if (!DecodeMacroblock(flags, qsc, dct_type, false))
          return false;
        PutMacroblock(picture, static_cast<uint32_t>(address), previous, true);
      }
      else
      {
        CopyMacroblock(picture, static_cast<uint32_t>(address), *previous);
        if ((Peek32() >> 9) == 0)
          ipuCtrl() |= IpuCtrl::Scd;
        else
          ipuCtrl() &= ~(IpuCtrl::Scd | IpuCtrl::Ecd);
      }
    }
    if (ipuCtrl() & IpuCtrl::Ecd)
    {
      m_error = "BDEC found no start code after a slice";
      return false;
    }
    if (ipuCtrl() & IpuCtrl::Scd)
      return true;
  }
}

bool IpuMoviePlayer::Picture(std::vector<IpuPicture>* pictures)
{
  Skip(32);
  Skip(10);
  m_type = Get(3);
  Skip(16);
  if (m_type == 2 || m_type == 3)
    Skip(4);
  if (m_type != 1 && (m_type != 2 || m_idec))
  {
    m_error = m_idec ? "IDEC plays intra pictures only" : "only I and P pictures are played";
    return false;
  }
  IpuPicture picture;
  picture.width = m_width;
  picture.height = m_height;
  picture.type = m_type == 1 ? 'I' : 'P';
  picture.y.assign(m_width * m_height, 0);
  picture.cb.assign(m_width * m_height / 4, 0);
  picture.cr.assign(m_width * m_height / 4, 0);
  if (m_idec)
    picture.rgba.assign(m_width * m_height * 4, 0);
  if (m_type == 2 && pictures->empty())
  {
    m_error = "P picture without a reference";
    return false;
  }
  if (!m_width)
  {
    m_error = "picture before a sequence header";
    return false;
  }
  const IpuPicture* previous = m_type == 2 ? &pictures->back() : nullptr;
  bool programmed = false;
  for (int32_t code = NextStartCode(); code >= 0; code = NextStartCode())
  {
    if (code == 0xB5)
    {
      Extension();
      continue;
    }
    if (code == 0 || code > 0xAF)
      break;
    if (!programmed)
    {
      if (m_mpeg1)
      {
        m_idp = 0;
        m_fpfd = true;
        m_qst = m_ivf = m_alternate = false;
      }
      eeHwWrite32<2>(IpuReg::Ctrl, (m_idp << 16) | (m_alternate ? 1u << 20 : 0) | (m_ivf ? 1u << 21 : 0) |
                                       (m_qst ? 1u << 22 : 0) | (m_mpeg1 ? 1u << 23 : 0) | (m_type << 24));
      if (m_loaded_scan != static_cast<uint32_t>(m_alternate))
      {
        LoadMatrix(m_intra, false);
        LoadMatrix(m_non_intra, true);
        m_loaded_scan = m_alternate;
      }
      programmed = true;
    }
    if (!Slice(static_cast<uint32_t>(code), picture, previous))
      return false;
  }
  pictures->push_back(std::move(picture));
  return true;
}

bool IpuMoviePlayer::DecodeWithBdec(std::vector<IpuPicture>* pictures, std::string* error)
{
  m_idec = false;
  return Decode(pictures, error);
}

bool IpuMoviePlayer::DecodeWithIdec(std::vector<IpuPicture>* pictures, std::string* error)
{
  m_idec = true;
  return Decode(pictures, error);
}

bool IpuMoviePlayer::Decode(std::vector<IpuPicture>* pictures, std::string* error)
{
  ipuReset();
  if (m_worker)
    ipuWorker = m_worker;
  // IPU0 DMA is taken as running with room to spare; the player reads the output port itself.
  eeHwRegister32(0x1000B000) = 0x100;
  eeHwRegister32(0x1000B020) = 0xFFFF;
  Reposition(0);
  for (int32_t code = NextStartCode(); code >= 0;)
  {
    bool ok = true;
    if (code == 0xB3)
      ok = SequenceHeader();
    else if (code == 0xB5)
      Extension();
    else if (code == 0x00)
    {
      ok = Picture(pictures);
      if (ok)
      {
        // Picture() stopped at the next start code.
        const uint32_t v = Peek32();
        code = (v >> 8) == 1 ? static_cast<int32_t>(v & 0xFF) : NextStartCode();
        continue;
      }
    }
    else if (code == 0xB7)
      break;
    else
      Skip(32);
    if (!ok)
    {
      *error = m_error.empty() ? "bad stream" : m_error;
      return false;
    }
    code = NextStartCode();
  }
  if (!m_error.empty())
  {
    *error = m_error;
    return false;
  }
  return true;
}
