#include "vemux/GS/GSState.h"

#include "common/Assertions.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDumpBase.h"

#include <cstring>

uint64_t g_gs_draw_number = 0;
uint64_t g_gs_transfer_number = 0;
uint64_t g_gs_last_transfer_draw = 0;

void GSNoOpHandler(GSState&, const uint64_t*)
{
}

void GSIdleRunHandler(GSState& gs, const uint64_t* data, uint32_t qwords)
{
  // As the walker would call the live single handlers, whose position entries do nothing now.
  for (uint32_t i = 0; i + 3 <= qwords; i += 3)
  {
    gs.packed_handlers[GIFPackedReg::STQ](gs, data + 2 * i);
    gs.packed_handlers[GIFPackedReg::RGBA](gs, data + 2 * i + 2);
  }
}

GSState::GSState()
{
  for (GSRegisterHandler& h : packed_handlers)
    h = GSNoOpHandler;
  for (GSRegisterHandler& h : reg_handlers)
    h = GSNoOpHandler;
  for (auto& row : packed_vertex_handlers)
    for (GSRegisterHandler& h : row)
      h = GSNoOpHandler;
  for (auto& row : reg_vertex_handlers)
    for (GSRegisterHandler& h : row)
      h = GSNoOpHandler;
  packed_run_xyzf_handler = packed_run_xyz_handler = GSIdleRunHandler;
  for (int i = 0; i < 8; i++)
    packed_run_xyzf_handlers[i] = packed_run_xyz_handlers[i] = GSIdleRunHandler;

  transfer = {};
  transfer.transfer_staging.reset(static_cast<uint8_t*>(std::aligned_alloc(32, kGSTransferStagingSize)));

  q = 1.0f;
  vertex = {};
  std::memset(gif_paths, 0, sizeof(gif_paths));
  prim = nullptr;
  regs = nullptr;

  env.Clear();
  draw_env.Clear();
  backup_env.Clear();
  active_env = &env;
  context = nullptr;
  draw_rect = {};
  xyoffset_pair[0] = xyoffset_pair[1] = xyoffset_pair[2] = xyoffset_pair[3] = 0;
  scissor_empty = 0;
  dirty = 0;
  draw_context = -1;
  texflush_seen = uv_from_packed = clut_changed = scanmask_used = 0;
  flush_reason = GSFlushReason::UNKNOWN;
  display = {};

  native_scale = g_gs_active_options.upscale_multiplier == 1.0f;
  mipmap = g_gs_active_options.mipmap;
  g_gs_draw_number = 0;
  g_gs_transfer_number = 0;

  vertex.Q = 1.0f;
  prim = &env.PRIM;
  env.PRMODECONT.AC = 1;

  slot_count = 1;
  current_slot = 0;
  slot_opened = 0;
  vertex_limit = 0;
  for (int i = 0; i < 3; i++)
  {
    GSVertexQueue& vq = vertex_queues[i];
    vq.head = vq.tail = vq.next = vq.ring_counter = 0;
    std::memset(vq.ring, 0, sizeof(vq.ring));
    std::memset(vq.centre, 0, sizeof(vq.centre));
    index_queues[i].count = 0;
    slots[i].env.Clear();
    slots[i].context = 0;
    slots[i].dirty = 0xFFFF;
    slots[i].rect = {};
  }
  scratch_vertices.head = scratch_vertices.tail = scratch_vertices.next = scratch_vertices.ring_counter = 0;
  scratch_indices.count = 0;
  vertex_queue = &vertex_queues[0];
  index_queue = &index_queues[0];

  GrowVertexStorage();
  CompactDrawQueue();

  GSState::ResetState(false);
  InstallRegisterHandlers();
}

GSState::~GSState() = default;

bool GSState::IsCoverageAlphaSupported()
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual GSState::IsCoverageAlphaSupported", "Not implemented");
  return false;
}

void GSState::ResetState(bool hardware_reset)
{
  slots[current_slot].dirty = dirty;
  slots[current_slot].rect = draw_rect;
  FlushPendingWrite();
  FlushQueuedDraws(false, true, GSFlushReason::RESET);
  CompactDrawQueue();

  std::memset(gif_paths, 0, sizeof(gif_paths));
  vertex = {};

  env.Clear();
  // PRIM is used as written until PRMODECONT says otherwise, as after power-on.
  env.PRMODECONT.AC = 1;
  mem.clut.ClearAll();

  prim = &env.PRIM;
  SelectContext();
  ApplyPrimHandlers();

  for (GSDrawContext& ctx : env.CTXT)
  {
    ctx.RefreshScissorRects();
    // Until the game sets a scissor, a hardware renderer culls everything.
    if (!hardware_reset && GSRendererIsHardware())
      ctx.scissor_fixed = {-1, -1, -1, -1};
    ctx.UpdateBufferOffsets(mem);
  }

  SelectContext();
  vertex_queue->head = vertex_queue->tail = vertex_queue->next = 0;
  index_queue->count = 0;
  scanmask_used = texflush_seen = clut_changed = 0;
  dirty = 0;
  draw_context = -1;
  draw_env = env;

  slot_count = 1;
  for (int i = 0; i < 3; i++)
  {
    slots[i].env.Clear();
    slots[i].context = 0;
    slots[i].dirty = 0xFFFF;
    slots[i].rect = {};
    GSVertexQueue& vq = vertex_queues[i];
    vq.head = vq.tail = vq.next = vq.ring_counter = 0;
    vq.buffer.reset();
    vq.second.reset();
    index_queues[i].count = 0;
    index_queues[i].buffer.reset();
  }
  current_slot = 0;
  vertex_limit = 0;
  vertex_queue = &vertex_queues[0];
  index_queue = &index_queues[0];
  GrowVertexStorage();
  CompactDrawQueue();

  perf[0].Clear();
  perf[1].Clear();
}

void GSState::OnOptionsChanged(const VemuxConfig::GraphicsOptions& old_options)
{
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  mipmap = options.mipmap;
  if (old_options.autoflush_sw != options.autoflush_sw ||
      old_options.UserHacks_AutoFlushLevel != options.UserHacks_AutoFlushLevel ||
      old_options.UserHacks_ForceEvenSpritePosition != options.UserHacks_ForceEvenSpritePosition)
  {
    InstallRegisterHandlers();
  }
}

void GSState::PurgeRendererCaches(bool, bool, bool)
{
}

void GSState::ReadbackRendererCache()
{
}

void GSState::OnLocalMemoryWritten(const GIFRegBITBLTBUF&, const GSRect&)
{
}

void GSState::OnLocalMemoryRead(const GIFRegBITBLTBUF&, const GSRect&, bool)
{
}

void GSState::WaitForRendering()
{
}

void GSState::ApplyPrimHandlers()
{
  const uint32_t t = static_cast<uint32_t>(prim->PRIM);
  packed_handlers[GIFPackedReg::XYZF2] = packed_vertex_handlers[t][0];
  packed_handlers[GIFPackedReg::XYZF3] = packed_vertex_handlers[t][1];
  packed_handlers[GIFPackedReg::XYZ2] = packed_vertex_handlers[t][2];
  packed_handlers[GIFPackedReg::XYZ3] = packed_vertex_handlers[t][3];
  reg_handlers[0x04] = reg_vertex_handlers[t][0];
  reg_handlers[0x0C] = reg_vertex_handlers[t][1];
  reg_handlers[0x05] = reg_vertex_handlers[t][2];
  reg_handlers[0x0D] = reg_vertex_handlers[t][3];
  packed_run_xyzf_handler = packed_run_xyzf_handlers[t];
  packed_run_xyz_handler = packed_run_xyz_handlers[t];
}

void GSState::SelectContext()
{
  context = &active_env->CTXT[prim->CTXT];
  std::memcpy(xyoffset_pair, context->xyoffset_pair, sizeof(xyoffset_pair));
  const GSRect& s = context->scissor;
  scissor_empty = !(s.left < s.right && s.top < s.bottom);
}

void GSState::SetDirty(uint32_t bit, uint64_t live, uint64_t queued, uint64_t mask)
{
  if ((live ^ queued) & mask)
    dirty |= bit;
  else
    dirty &= ~bit;
}
