#include "gs/Renderers/Vulkan/FrameBufferRenderer.h"

#include "vemux/GS/GSFormatTable.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <algorithm>
#include <cstring>

FrameBufferRenderer::~FrameBufferRenderer()
{
  g_active_gs_device->ReturnToPool(m_texture);
}

GSTexture* FrameBufferRenderer::GetDisplayTexture(int circuit, float* scale, int32_t* y_offset)
{
  const GSDisplayCircuit& c = display.circuit[circuit < 0 ? 0 : circuit];
  const int32_t w = c.read_rect.right, h = c.read_rect.bottom;
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++)
      pixels[size_t(y) * w + x] = g_gs_format_table[GSPsm::C_32].read_pixel(mem, x, y, c.fbp * 32, c.fbw);
  g_active_gs_device->ReturnToPool(m_texture);
  m_texture = g_active_gs_device->GetPooledTexture(w, h, 1, GSTextureFormat::Color, true);
  m_texture->Upload(GSRect{0, 0, w, h}, pixels.data(), w * 4);
  *scale = 1.0f;
  *y_offset = 0;
  return m_texture;
}

void FrameBufferRenderer::UploadPicture(const std::vector<uint32_t>& picture)
{
  std::vector<uint64_t> q;
  auto tag = [&](uint64_t nloop, uint64_t flg, uint64_t nreg, uint64_t regs_field, bool eop) {
    q.push_back(nloop | uint64_t{eop} << 15 | flg << 58 | nreg << 60);
    q.push_back(regs_field);
  };
  tag(4, 0, 1, 0xE, false); // A+D writes
  q.insert(q.end(), {uint64_t{10} << 48, 0x50});        // BITBLTBUF: DBP 0, DBW 10, C_32
  q.insert(q.end(), {0, 0x51});                         // TRXPOS
  q.insert(q.end(), {640 | uint64_t{448} << 32, 0x52}); // TRXREG
  q.insert(q.end(), {0, 0x53});                         // TRXDIR host to local
  // NLOOP has 15 bits: the data goes in tags of at most 32767 quadwords.
  const size_t qwords = picture.size() * 4 / 16;
  for (size_t done = 0; done < qwords;)
  {
    const size_t n = std::min<size_t>(qwords - done, 0x7FFF);
    tag(n, 2, 0, 0, done + n == qwords);
    const size_t start = q.size();
    q.resize(start + n * 2);
    std::memcpy(&q[start], reinterpret_cast<const uint8_t*>(picture.data()) + done * 16, n * 16);
    done += n;
  }
  TransferPackets(reinterpret_cast<const uint8_t*>(q.data()), static_cast<uint32_t>(q.size() / 2));
}

void FrameBufferRenderer::EndField(uint32_t field)
{
  RefreshDisplayCircuits();
  display.CheckSameSource();
  display.ComputeDisplayOffsets(false);
  display.ComputeFramebufferOffsets(false, regs->DISPFB1, regs->DISPFB2);
  FlushPending(0x2000);
  OnVSync(field, true, NothingChangedSinceVSync());
}
