// Debugging dumps around a draw: the environment, context, vertex and transfer texts, the images
// of the transfers before it and of a local-to-host read. Every file name starts with the draw
// number.
#include "vemux/GS/GSState.h"

#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/TextUtil.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSRegisterCodes.h"

#include <bit>
#include <cstdarg>
#include <cstdio>

namespace {

long long DrawNumber()
{
  return static_cast<long long>(g_gs_draw_number);
}

// The name of a flush reason that is a single known bit.
const char* FlushReasonName(uint32_t reason)
{
  static const char* const names[] = {
    "RESET", "CONTEXT CHANGE", "CLUT CHANGE (RELOAD REQ)", "GS TRANSFER",
    "GS UPLOAD OVERWRITES CURRENT TEXTURE OR CLUT", "GS UPLOAD OVERWRITES CURRENT FRAME BUFFER",
    "GS UPLOAD OVERWRITES CURRENT ZBUFFER", "GS LOCAL TO LOCAL OVERWRITES CURRENT TEXTURE OR CLUT", "DOWNLOAD FIFO",
    "SAVESTATE", "LOAD SAVESTATE", "AUTOFLUSH OVERLAP DETECTED", "VSYNC", "GS REOPEN", "VERTEX COUNT"};
  if (reason < 2 || reason > 0x8000 || !std::has_single_bit(reason))
    return "UNKNOWN";
  return names[std::countr_zero(reason) - 1];
}

const char* TransferKindName(uint32_t kind)
{
  return kind == kGSTransferHostToLocal ? "EE_to_GS" : kind == kGSTransferClear ? "clear" : "GS_to_GS";
}

// A bound of the tracker as an unsigned depth, saturated instead of leaving the range.
unsigned DepthOf(float z)
{
  return z <= 0.0f ? 0u : z >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<unsigned>(z);
}

unsigned Bit(uint32_t mask, int bit)
{
  return (mask >> bit) & 1;
}

// The dump folder of the renderer that is drawing.
const std::string& CurrentDumpFolder()
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  return GSRendererIsHardware() ? o.HWDumpDirectory : o.SWDumpDirectory;
}

} // namespace

bool GSState::DumpSelected() const
{
  return DumpSelectedAt(static_cast<int64_t>(g_gs_draw_number), static_cast<int64_t>(g_gs_perf_counters.total_frames));
}

bool GSState::DumpSelectedAt(int64_t draw, int64_t frame) const
{
  // Without a folder a dump's name would be joined onto the file system's root.
  if (CurrentDumpFolder().empty())
    return false;
  return g_gs_active_options.IsDumpSelected(static_cast<int32_t>(draw), static_cast<int32_t>(frame));
}

std::string GSState::MakeDumpPath(const char* format, ...) const
{
  std::va_list ap;
  va_start(ap, format);
  const std::string name = TextUtil::FormatToStringV(format, ap);
  va_end(ap);
  return Path::Join(CurrentDumpFolder(), name);
}

void GSState::WriteDrawDumpText(bool context_text, bool vertex_text, bool transfer_text)
{
  if (context_text)
  {
    const std::string path = MakeDumpPath("%05lld_context.txt", DrawNumber());
    active_env->WriteDump(path.c_str());
    context->WriteDump(path.c_str());
  }
  if (vertex_text)
    DumpVertexText(MakeDumpPath("%05lld_vertex.txt", DrawNumber()).c_str());
  if (transfer_text)
    DumpTransferListText(MakeDumpPath("%05lld_transfers.txt", DrawNumber()).c_str());
}

void GSState::DumpVertexText(const char* path) const
{
  FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(path, "w", nullptr);
  if (!file)
    return;
  std::FILE* f = file.get();

  const bool tme = prim->TME, fst = prim->FST, fge = prim->FGE;
  const uint32_t cls = vertex_trace.prim_class;
  const char* class_name = GSInfo::PrimClassName(cls);
  const uint32_t group = cls == GSPrimClass::Line ? 2 : cls == GSPrimClass::Triangle ? 3 : cls == GSPrimClass::Sprite ? 2 : 0;
  const double ofx = static_cast<double>(context->XYOFFSET.OFX), ofy = static_cast<double>(context->XYOFFSET.OFY);
  const double tw = static_cast<double>(1u << context->TEX0.TW), th = static_cast<double>(1u << context->TEX0.TH);
  const GSDrawVertex* vertices = vertex_queue->buffer.get();
  const uint16_t* indices = index_queue->buffer.get();
  const uint32_t count = index_queue->count;
  auto separate = [&](uint32_t i) {
    if (group && i > 0 && i % group == 0)
      std::fputs("\n", f);
  };

  std::fprintf(f, "flush_reason: \"%s%s\"\n\n", FlushReasonName(flush_reason),
               flush_reason != GSFlushReason::CONTEXTCHANGE && dirty ? " AND POSSIBLE CONTEXT CHANGE" : "");

  std::fprintf(f, "vertex: # %s\n", class_name);
  for (uint32_t i = 0; i < count; i++)
  {
    separate(i);
    const GSDrawVertex& v = vertices[indices[i]];
    std::fprintf(f, "  - {X: %10.4f, Y: %10.4f, Z: %10u", (v.X - ofx) / 16, (v.Y - ofy) / 16, v.Z);
    if (tme && fst)
      std::fprintf(f, ", U: %10.4f, V: %10.4f", v.U / 16.0, v.V / 16.0);
    else if (tme)
      std::fprintf(f, ", U: %15.4g, V: %15.4g", tw * v.S / v.Q, th * v.T / v.Q);
    std::fprintf(f, ", R: %3u, G: %3u, B: %3u, A: %3u", v.R, v.G, v.B, v.A);
    if (fge)
      std::fprintf(f, ", F: %3u", v.FOG);
    std::fprintf(f, "} # %u\n", i);
  }
  std::fputs("\n", f);

  if (tme && !fst)
  {
    std::fprintf(f, "vertex_stq: # %s\n", class_name);
    for (uint32_t i = 0; i < count; i++)
    {
      separate(i);
      const GSDrawVertex& v = vertices[indices[i]];
      std::fprintf(f, "  - {S: %15.4g, T: %15.4g, Q: %15.4g, Si: 0x%08x, Ti: 0x%08x, Qi: 0x%08x} # %u\n", v.S, v.T,
                   v.Q, std::bit_cast<uint32_t>(v.S), std::bit_cast<uint32_t>(v.T), std::bit_cast<uint32_t>(v.Q), i);
    }
    std::fputs("\n", f);
  }

  std::fputs("vertex_trace:\n", f);
  const GSVertexBounds* bounds[2] = {&vertex_trace.min, &vertex_trace.max};
  const char* const sides[2] = {"min", "max"};
  auto label = [&](const char* side, const char* what) {
    const std::string text = std::string(side) + "_" + what + ": ";
    std::fprintf(f, "  %-10s{", text.c_str());
  };
  for (int k = 0; k < 2; k++)
  {
    const GSVertexBounds& b = *bounds[k];
    label(sides[k], "xyz");
    std::fprintf(f, "X: %10.4f, Y: %10.4f, Z: %10u}\n", b.p[0], b.p[1], DepthOf(b.p[2]));
  }
  if (tme)
  {
    for (int k = 0; k < 2; k++)
    {
      const GSVertexBounds& b = *bounds[k];
      label(sides[k], fst ? "uv" : "uvq");
      if (fst)
        std::fprintf(f, "U: %10.4f, V: %10.4f}\n", b.t[0], b.t[1]);
      else
        std::fprintf(f, "S: %15.4g, T: %15.4g, Q: %15.4g}\n", b.t[0], b.t[1], b.t[2]);
    }
  }
  for (int k = 0; k < 2; k++)
  {
    const GSVertexBounds& b = *bounds[k];
    label(sides[k], "rgba");
    std::fprintf(f, "R: %3d, G: %3d, B: %3d, A: %3d}\n", b.c[0], b.c[1], b.c[2], b.c[3]);
  }
  if (fge)
  {
    for (int k = 0; k < 2; k++)
    {
      label(sides[k], "f");
      std::fprintf(f, "F: %3d}\n", static_cast<int>(bounds[k]->p[3]));
    }
  }

  const uint32_t eq = vertex_trace.eq;
  std::fputs("\n", f);
  std::fprintf(f, "  %-10s{X: %u, Y: %u, Z: %u}\n", "eq_xyz: ", Bit(eq, 16), Bit(eq, 17), Bit(eq, 18));
  if (tme && fst)
    std::fprintf(f, "  %-10s{U: %u, V: %u}\n", "eq_uv: ", Bit(eq, 20), Bit(eq, 21));
  else if (tme)
    std::fprintf(f, "  %-10s{U: %u, V: %u, Q: %u}\n", "eq_uvq: ", Bit(eq, 20), Bit(eq, 21), Bit(eq, 22));
  std::fprintf(f, "  %-10s{R: %u, G: %u, B: %u, A: %u}\n", "eq_rgba: ", (eq & 0xF) ? 1u : 0u, (eq & 0xF0) ? 1u : 0u,
               (eq & 0xF00) ? 1u : 0u, (eq & 0xF000) ? 1u : 0u);
  if (fge)
    std::fprintf(f, "  %-10s{F: %u}\n", "eq_f: ", Bit(eq, 19));
}

void GSState::DumpTransferListText(const char* path) const
{
  FileSystem::OwnedFile file;
  for (const GSTransferRecord& t : draw_transfers)
  {
    if (t.draw + 1 != g_gs_draw_number)
      continue;
    // Only a draw with transfers before it gets a file.
    if (!file)
    {
      file = FileSystem::OpenOwnedStdioFile(path, "w", nullptr);
      if (!file)
        return;
    }
    else
    {
      std::fputs("\n", file.get());
    }
    std::FILE* f = file.get();
    const GIFRegBITBLTBUF blit{.U64 = t.blit};
    const bool with_source = t.kind == kGSTransferLocalToLocal;
    std::fprintf(f, "- type: %s\n", TransferKindName(t.kind));
    std::fputs("  BITBLTBUF: {", f);
    if (with_source)
    {
      std::fprintf(f, "SBP: %#x, SBW: %u, SPSM: %#x, ", static_cast<unsigned>(blit.SBP), static_cast<unsigned>(blit.SBW),
                   static_cast<unsigned>(blit.SPSM));
    }
    std::fprintf(f, "DBP: %#x, DBW: %u, DPSM: %#x} # ", static_cast<unsigned>(blit.DBP), static_cast<unsigned>(blit.DBW),
                 static_cast<unsigned>(blit.DPSM));
    if (with_source)
      std::fprintf(f, "%s -> ", GSInfo::PsmName(static_cast<uint32_t>(blit.SPSM)));
    std::fprintf(f, "%s\n", GSInfo::PsmName(static_cast<uint32_t>(blit.DPSM)));
    std::fprintf(f, "  rect: [%d, %d, %d, %d]\n", t.rect.left, t.rect.top, t.rect.right, t.rect.bottom);
  }
}

void GSState::DumpTransferImages() const
{
  int n = 0;
  for (const GSTransferRecord& t : draw_transfers)
  {
    if (t.draw + 1 != g_gs_draw_number)
      continue;
    const GIFRegBITBLTBUF blit{.U64 = t.blit};
    const uint32_t dbp = static_cast<uint32_t>(blit.DBP), dbw = static_cast<uint32_t>(blit.DBW);
    const uint32_t dpsm = static_cast<uint32_t>(blit.DPSM);
    const GSRect& r = t.rect;
    std::string path;
    if (t.kind == kGSTransferHostToLocal || t.kind == kGSTransferClear)
    {
      path = MakeDumpPath("%05lld_transfer%02d_%s_%04x_%d_%s_%d_%d_%d_%d.png", DrawNumber(), n,
                          TransferKindName(t.kind), dbp, static_cast<int>(dbw), GSInfo::PsmName(dpsm), r.left, r.top,
                          r.right, r.bottom);
    }
    else
    {
      const uint32_t sbp = static_cast<uint32_t>(blit.SBP), sbw = static_cast<uint32_t>(blit.SBW);
      path = MakeDumpPath("%05lld_transfer%02d_GS_to_GS_%04x_%d_%s_%04x_%d_%s_%d_%d_%d_%d.bmp", DrawNumber(), n, sbp,
                          static_cast<int>(sbw), GSInfo::PsmName(static_cast<uint32_t>(blit.SPSM)), dbp,
                          static_cast<int>(dbw), GSInfo::PsmName(dpsm), r.left, r.top, r.right, r.bottom);
    }
    mem.DumpRegionToImage(path.c_str(), dbp, dbw, dpsm, r.right - r.left, r.bottom - r.top, r.left, r.top);
    n++;
  }
}

void GSState::DumpReadImage(const GIFRegBITBLTBUF& blit, const GSRect& rect) const
{
  const uint32_t sbp = static_cast<uint32_t>(blit.SBP), sbw = static_cast<uint32_t>(blit.SBW);
  const uint32_t spsm = static_cast<uint32_t>(blit.SPSM);
  const std::string path =
    MakeDumpPath("%05lld_read_%05x_%d_%s_%d_%d_%d_%d.bmp", DrawNumber(), sbp, static_cast<int>(sbw),
                 GSInfo::PsmName(spsm), rect.left, rect.top, rect.right, rect.bottom);
  mem.DumpRegionToImage(path.c_str(), sbp, sbw, spsm, rect.right, rect.bottom, 0, 0);
}
