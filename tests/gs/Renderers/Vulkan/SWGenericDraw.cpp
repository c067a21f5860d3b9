#include "gs/Renderers/Vulkan/SWGenericDraw.h"

#include "gs/GSStateFixture.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"
#include "vemux/GS/Renderers/SW/GSRasterizer.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"
#include "vemux/GS/Renderers/SW/GSRasterizerList.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"
#include "vemux/GS/Renderers/SW/GSRendererSWFactory.h"

namespace VEMUX_ISA {

namespace {

// Draws each packet at once on the calling thread with the portable functions.
class GenericRasterizer final : public IRasterizer
{
public:
  void SubmitDraw(const GSRingHeap::SharedPtr<GSRasterizerData>& packet) override
  {
    GSRasterizerData& data = *packet;
    data.setup_prim = GenericSetupPrim;
    data.draw_scanline = GenericDrawScanline;
    data.draw_edge = data.global.sel.aa1 ? GenericDrawEdge : nullptr;
    m_r.Draw(data);
  }
  void WaitForIdle() override {}
  bool IsIdle() override { return true; }
  int32_t TakePixelCount(bool reset) override { return m_r.GetPixels(reset); }

private:
  GSDrawScanline m_ds;
  GSRasterizer m_r{&m_ds, 0, 1};
};

class Renderer final : public GenericSWRenderer
{
public:
  Renderer()
    : m_saved_renderer(g_gs_renderer_type)
  {
    g_gs_renderer_type = GSRendererType::Software;
    m_sw.reset(static_cast<GSRendererSW*>(CreateSoftwareRenderer(0)));
    // The renderer fills the tables of the processor's own build; this build may be another.
    FillVertexConverters();
    m_sw->regs = &m_privileged;
    m_sw->rasterizer = std::make_unique<GenericRasterizer>();
  }
  ~Renderer() override
  {
    m_sw.reset();
    g_gs_renderer_type = m_saved_renderer;
  }

  void Send(const GifStream& stream) override
  {
    m_sw->TransferPackets(stream.data(), stream.qwords());
    m_sw->FlushPending(GSFlushReason::CONTEXTCHANGE);
  }
  const uint8_t* Memory() const override { return m_sw->mem.storage; }

private:
  GSRendererType m_saved_renderer;
  GSPrivilegedRegs m_privileged{};
  std::unique_ptr<GSRendererSW> m_sw;
};

} // namespace

std::unique_ptr<GenericSWRenderer> MakeGenericSWRenderer()
{
  return std::make_unique<Renderer>();
}

} // namespace VEMUX_ISA

#if VEMUX_ISA_LEVEL == 0
#include "gs/GSTestLevels.h"

std::vector<GenericSWBuild> RunnableGenericSWBuilds()
{
  const GenericSWBuild all[] = {
    {"SSE4.1", isa_sse4::MakeGenericSWRenderer},
    {"AVX", isa_avx::MakeGenericSWRenderer},
    {"AVX2", isa_avx2::MakeGenericSWRenderer},
  };
  std::vector<GenericSWBuild> builds;
  for (int i = 0; i < 3; i++)
    if (ProcessorRunsBuild(i))
      builds.push_back(all[i]);
  return builds;
}
#endif
