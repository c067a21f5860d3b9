#include "GSStateFixture.h"

#include <bit>
#include <cstring>
#include <random>

void RecordingRenderer::Draw()
{
  if (!recording)
    return;
  if (on_draw)
    on_draw(*this);
  RecordedDraw d;
  d.vertices.assign(vertex_queue->buffer.get(), vertex_queue->buffer.get() + vertex_queue->tail);
  d.indices.assign(index_queue->buffer.get(), index_queue->buffer.get() + index_queue->count);
  d.rect = draw_rect;
  d.reason = flush_reason;
  d.prim = prim->U64;
  d.context = *context;
  draws.push_back(std::move(d));
}

GSOutcome RecordingRenderer::TakeOutcome()
{
  FlushPending(GSFlushReason::GSREOPEN);
  GSOutcome out;
  out.memory.assign(mem.storage, mem.storage + kGSLocalMemorySize);
  for (const RecordedDraw& draw : draws)
    out.draws.push_back(draw.prim ^ (uint64_t{draw.vertices.size()} << 32));
  return out;
}

void RecordingRenderer::OnLocalMemoryWritten(const GIFRegBITBLTBUF& blit, const GSRect& rect)
{
  if (recording)
    notices.push_back({true, blit.U64, rect, false});
}

void RecordingRenderer::OnLocalMemoryRead(const GIFRegBITBLTBUF& blit, const GSRect& rect, bool clut)
{
  if (recording)
    notices.push_back({false, blit.U64, rect, clut});
}

GifStream& GifStream::Tag(uint32_t nloop, Format flg, std::vector<uint8_t> regs, bool pre, uint32_t prim, bool eop)
{
  uint64_t lo = (nloop & 0x7FFF) | (uint64_t{eop} << 15) | (uint64_t{pre} << 46) | (uint64_t{prim & 0x7FF} << 47) |
                (uint64_t{flg & 3} << 58) | (uint64_t{regs.size() & 15} << 60);
  uint64_t hi = 0;
  for (size_t i = 0; i < regs.size(); i++)
    hi |= uint64_t{regs[i] & 15u} << (4 * i);
  return Qword(lo, hi);
}

GifStream& GifStream::AddressData(uint8_t address, uint64_t value)
{
  return Qword(value, address);
}

GifStream& GifStream::Writes(const std::vector<std::pair<uint8_t, uint64_t>>& writes)
{
  Tag(static_cast<uint32_t>(writes.size()), kPacked, {GIFPackedReg::A_D});
  for (const auto& [address, value] : writes)
    AddressData(address, value);
  return *this;
}

GifStream& GifStream::Qword(uint64_t lo, uint64_t hi)
{
  qwords_.push_back(lo);
  qwords_.push_back(hi);
  return *this;
}

GifStream& GifStream::Append(const GifStream& other)
{
  qwords_.insert(qwords_.end(), other.qwords_.begin(), other.qwords_.end());
  return *this;
}

GifStream& GifStream::Words(const std::vector<uint64_t>& words)
{
  for (size_t i = 0; i < words.size(); i += 2)
    Qword(words[i], i + 1 < words.size() ? words[i + 1] : 0xDEADBEEFDEADBEEF);
  return *this;
}

GifStream& GifStream::Bytes(const std::vector<uint8_t>& bytes)
{
  for (size_t i = 0; i < bytes.size(); i += 16)
  {
    uint8_t q[16] = {};
    std::memcpy(q, bytes.data() + i, std::min<size_t>(16, bytes.size() - i));
    uint64_t lo, hi;
    std::memcpy(&lo, q, 8);
    std::memcpy(&hi, q + 8, 8);
    Qword(lo, hi);
  }
  return *this;
}

GifStream& GifStream::PackedRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
  return Qword(r | uint64_t{g} << 32, b | uint64_t{a} << 32);
}

GifStream& GifStream::PackedSTQ(float s, float t, float q)
{
  return Qword(std::bit_cast<uint32_t>(s) | uint64_t{std::bit_cast<uint32_t>(t)} << 32, std::bit_cast<uint32_t>(q));
}

GifStream& GifStream::PackedXYZF2(uint16_t x, uint16_t y, uint32_t z, uint8_t f, bool adc)
{
  return Qword(x | uint64_t{y} << 32, uint64_t{z & 0xFFFFFF} << 4 | uint64_t{f} << 36 | uint64_t{adc} << 47);
}

GifStream& GifStream::PackedXYZ2(uint16_t x, uint16_t y, uint32_t z, bool adc)
{
  return Qword(x | uint64_t{y} << 32, z | uint64_t{adc} << 47);
}

GifStream& AppendUpload(GifStream& s, uint32_t bp, uint32_t bw, uint32_t psm, uint32_t x, uint32_t y, uint32_t w,
                        uint32_t h, const std::vector<uint8_t>& data, uint32_t chunk)
{
  s.Writes({{0x50, BitBlt(0, 0, 0, bp, bw, psm)}, {0x51, TrxPos(0, 0, x, y)}, {0x52, TrxReg(w, h)}, {0x53, 0}});
  const size_t total_qwords = (data.size() + 15) / 16;
  for (size_t q = 0; q < total_qwords; q += chunk)
  {
    const size_t n = std::min<size_t>(chunk, total_qwords - q);
    s.Tag(static_cast<uint32_t>(n), GifStream::kImage, {});
    const size_t begin = q * 16, end = std::min(data.size(), (q + n) * 16);
    s.Bytes(std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(begin),
                                 data.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  return s;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(size);
  for (uint8_t& b : v)
    b = static_cast<uint8_t>(rng());
  return v;
}

uint64_t Scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
  return x0 | uint64_t{x1} << 16 | uint64_t{y0} << 32 | uint64_t{y1} << 48;
}

uint64_t BitBlt(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw, uint32_t dpsm)
{
  return sbp | uint64_t{sbw} << 16 | uint64_t{spsm} << 24 | uint64_t{dbp} << 32 | uint64_t{dbw} << 48 |
         uint64_t{dpsm} << 56;
}

uint64_t TrxPos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t dir)
{
  return sx | uint64_t{sy} << 16 | uint64_t{dx} << 32 | uint64_t{dy} << 48 | uint64_t{dir} << 59;
}

uint64_t TrxReg(uint32_t w, uint32_t h)
{
  return w | uint64_t{h} << 32;
}

uint64_t Frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t fbmsk)
{
  return fbp | uint64_t{fbw} << 16 | uint64_t{psm} << 24 | uint64_t{fbmsk} << 32;
}

uint64_t XyzReg(uint16_t x, uint16_t y, uint32_t z)
{
  return x | uint64_t{y} << 16 | uint64_t{z} << 32;
}

GSStateTest::GSStateTest()
  : saved_options_(g_gs_active_options)
  , saved_renderer_(g_gs_renderer_type)
{
  g_gs_active_options = VemuxConfig::GraphicsOptions{};
  g_gs_renderer_type = GSRendererType::Software;
  Rebuild();
}

GSStateTest::~GSStateTest()
{
  gs.reset();
  g_gs_active_options = saved_options_;
  g_gs_renderer_type = saved_renderer_;
}

void GSStateTest::Rebuild()
{
  gs.reset();
  gs = std::make_unique<RecordingRenderer>();
  gs->regs = &privileged_;
}

void GSStateTest::Restart()
{
  gs->ResetState(true);
  std::memset(gs->mem.storage, 0, kGSLocalMemorySize);
  gs->mem.clut.ClearAll();
  gs->transfer.x = gs->transfer.y = gs->transfer.w = gs->transfer.h = 0;
  gs->transfer.start = gs->transfer.end = gs->transfer.total = 0;
  gs->transfer.is_write = 0;
  // The registers of the last transfer decide which draws the next IMAGE data flush when no
  // TRXDIR started a transfer since: a fresh state has none.
  gs->transfer.rect = {};
  gs->transfer.blit = {};
  gs->transfer.pos = {};
  gs->transfer.reg = {};
  gs->draw_transfers.clear();
  gs->draws.clear();
  gs->notices.clear();
  gs->q = 1.0f;
  gs->texflush_seen = gs->uv_from_packed = 0;
}

void GSStateTest::Send(const GifStream& s)
{
  gs->TransferPackets(s.data(), s.qwords());
}

void GSStateTest::Write(const std::vector<std::pair<uint8_t, uint64_t>>& writes)
{
  GifStream s;
  s.Writes(writes);
  Send(s);
}

void GSStateTest::SetUpDrawing(uint32_t fbp)
{
  Write({{0x4C, Frame(fbp, 10, 0)}, {0x4E, 0x100}, {0x40, Scissor(0, 639, 0, 447)}, {0x18, 0}});
}
