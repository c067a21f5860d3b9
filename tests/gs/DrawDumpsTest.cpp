// Dump files of selected draws, written into a scratch folder and read back; images through
// ImageMagick.
#include "GSDrawHelpers.h"
#include "GSImageTool.h"
#include "GSScratchDirectory.h"

#include <filesystem>

namespace {

class DrawDumpsTest : public GSDrawQueryTest
{
protected:
  void SetUp() override
  {
    VemuxConfig::GraphicsOptions& o = g_gs_active_options;
    o.DumpGSData = o.SaveInfo = o.SaveTransferImages = o.SaveDrawStats = 1;
    o.SaveDrawStart = o.SaveFrameStart = 0;
    o.SaveDrawCount = o.SaveFrameCount = -1;
    o.SaveDrawBy = o.SaveFrameBy = 1;
    o.SWDumpDirectory = dir.Path().string();
    o.HWDumpDirectory = dir.File("hw");
    g_gs_perf_counters.Clear();
    SetUpDrawing();
  }

  std::string Text(const std::string& name) const { return GSScratchDirectory::Read(dir.File(name)); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }

  // Draws what s queues, then draws it (the draw number goes up by one).
  void Draw(const GifStream& s, uint32_t reason = GSFlushReason::CONTEXTCHANGE)
  {
    Send(s);
    gs->FlushPending(reason);
  }

  GifStream Sprite(uint64_t prim = GSPrimType::Sprite) { return Primitives(prim, {{0, 0}, {Px(8), Px(8)}}); }

  GSScratchDirectory dir;
};

TEST_F(DrawDumpsTest, EveryDrawWritesItsRegistersUnderItsNumber)
{
  for (int i = 0; i < 6; i++)
    Draw(Sprite());
  // Draw 7, with registers that print in a particular way.
  Write({{0x18, 256 | uint64_t{128} << 32},
         {0x44, uint64_t{3} << 40 | uint64_t{7} << 28},  // DM22 = 3, DM13 = -1
         {0x14, Tex1Reg(1, 0, 0, 0, -128)},              // K = -8
         {0x42, AlphaReg(0, 1, 2, 3, 0x80)},
         {0x4C, Frame(0x1F0, 10, 0x02, 0xFF000000)}});
  Draw(Primitives(GSPrimType::Sprite | kABE, {{Px(16), Px(8)}, {Px(24), Px(16)}}));
  for (const char* name : {"00001_context.txt", "00006_context.txt", "00007_context.txt"})
    EXPECT_TRUE(Exists(name)) << name;
  EXPECT_FALSE(Exists("00008_context.txt"));

  const std::string text = Text("00007_context.txt");
  const char* const blocks[] = {
    "PRIM:\n    PRIM: 6 # SPRITE\n    IIP: 0\n    TME: 0\n    FGE: 0\n    ABE: 1\n    AA1: 0\n    FST: 0\n"
    "    CTXT: 0\n    FIX: 0\n\n",
    "DIMX:\n    DM22: 3\n    DM23: 0\n    DM31: 0\n    DM02: 0\n    DM21: 0\n    DM12: 0\n    DM03: 0\n    DM01: 0\n"
    "    DM33: 0\n    DM30: 0\n    DM11: 0\n    DM10: 0\n    DM20: 0\n    DM32: 0\n    DM00: 0\n    DM13: -1\n\n",
    "TRXREG:\n    RRH: 0\n    RRW: 0\n\nXYOFFSET:\n    OFX: 16.0000\n    OFY: 8.0000\n\n",
    "    L: 0\n    K: -8.0000\n\n",
    // The register handler reads the reserved selector 3 as 2.
    "ALPHA:\n    A: 0\n    B: 1\n    C: 2\n    D: 2\n    FIX: 128\n    # => (Cs - Cd) * Af + 0\n\n",
    "FRAME:\n    FBP: 0x3e00 # (*32)\n    FBW: 10\n    PSM: 0x2 # C_16\n    FBMSK: 0xff000000\n\n",
  };
  for (const char* block : blocks)
    EXPECT_NE(text.find(block), std::string::npos) << block;
  const std::string last = "ZBUF:\n    ZBP: 0x2000 # (*32)\n    PSM: 0x30 # Z_32\n    ZMSK: 0\n\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_F(DrawDumpsTest, VertexTextListsVerticesTheirTextureCoordinatesAndTheBounds)
{
  Write({{0x06, Tex0Reg(4, 4)}});
  const GifStream s = Primitives(GSPrimType::Triangle | kIIP | kTME | kFGE,
                                 {{0, 0, 0x281E140A, 0, 0, 0.0f, 0.0f, 1.0f, 5, 7},
                                  {Px(8), 0, 0x281E140A, 0, 0, 0.5f, 0.0f, 1.0f, 5, 7},
                                  {0, Px(4), 0x281E1432, 0, 0, 0.0f, 0.25f, 1.0f, 5, 9}});
  Send(s);
  // A register written after the primitive: the draw may have been cut by a context change.
  Write({{0x3D, 0x123456}});
  gs->FlushPending(GSFlushReason::GSTRANSFER);

  EXPECT_EQ(Text("00001_vertex.txt"),
            "flush_reason: \"GS TRANSFER AND POSSIBLE CONTEXT CHANGE\"\n"
            "\n"
            "vertex: # TRIANGLE\n"
            "  - {X:     0.0000, Y:     0.0000, Z:          5, U:               0, V:               0, "
            "R:  10, G:  20, B:  30, A:  40, F:   7} # 0\n"
            "  - {X:     8.0000, Y:     0.0000, Z:          5, U:               8, V:               0, "
            "R:  10, G:  20, B:  30, A:  40, F:   7} # 1\n"
            "  - {X:     0.0000, Y:     4.0000, Z:          5, U:               0, V:               4, "
            "R:  50, G:  20, B:  30, A:  40, F:   9} # 2\n"
            "\n"
            "vertex_stq: # TRIANGLE\n"
            "  - {S:               0, T:               0, Q:               1, Si: 0x00000000, Ti: 0x00000000, "
            "Qi: 0x3f800000} # 0\n"
            "  - {S:             0.5, T:               0, Q:               1, Si: 0x3f000000, Ti: 0x00000000, "
            "Qi: 0x3f800000} # 1\n"
            "  - {S:               0, T:            0.25, Q:               1, Si: 0x00000000, Ti: 0x3e800000, "
            "Qi: 0x3f800000} # 2\n"
            "\n"
            "vertex_trace:\n"
            "  min_xyz:  {X:     0.0000, Y:     0.0000, Z:          5}\n"
            "  max_xyz:  {X:     8.0000, Y:     4.0000, Z:          5}\n"
            "  min_uvq:  {S:               0, T:               0, Q:               1}\n"
            "  max_uvq:  {S:               8, T:               4, Q:               1}\n"
            "  min_rgba: {R:  10, G:  20, B:  30, A:  40}\n"
            "  max_rgba: {R:  50, G:  20, B:  30, A:  40}\n"
            "  min_f:    {F:   7}\n"
            "  max_f:    {F:   9}\n"
            "\n"
            "  eq_xyz:   {X: 0, Y: 0, Z: 1}\n"
            "  eq_uvq:   {U: 0, V: 0, Q: 1}\n"
            "  eq_rgba:  {R: 0, G: 1, B: 1, A: 1}\n"
            "  eq_f:     {F: 0}\n");
}

TEST_F(DrawDumpsTest, LargeStRewriteWritesTheRewrittenVertices)
{
  Write({{0x06, Tex0Reg(3, 2)}});  // 8 x 4 texels
  gs->on_draw = [](RecordingRenderer& r) {
    const float limits[4] = {100.0f, 100.0f, 0.0f, 0.0f};
    r.RewriteLargeSt(limits, false);
  };
  // S/Q of 1000 passes the limit of 100 and is clamped to it: U = 8 x 100.
  Draw(Primitives(GSPrimType::Triangle | kTME, {{0, 0, 0x80808080, 0, 0, 1000.0f, 0.0f, 1.0f},
                                                {Px(8), 0, 0x80808080, 0, 0, 1000.0f, 0.0f, 1.0f},
                                                {0, Px(4), 0x80808080, 0, 0, 1000.0f, 0.25f, 1.0f}}));
  const std::string text = Text("00001_vertices_st_rewrite.txt");
  EXPECT_NE(text.find("U:             800, V:               0"), std::string::npos) << text;
  EXPECT_NE(text.find("{S:             100, T:               0, Q:               1,"), std::string::npos) << text;
}

TEST_F(DrawDumpsTest, VertexTextNamesTheFlushReasonAndGroupsPrimitives)
{
  struct Case
  {
    uint32_t reason;
    bool dirty;
    const char* first_line;
  };
  const Case cases[] = {
    {GSFlushReason::CONTEXTCHANGE, true, "flush_reason: \"CONTEXT CHANGE\""},
    {GSFlushReason::VERTEXCOUNT, false, "flush_reason: \"VERTEX COUNT\""},
    {6, false, "flush_reason: \"UNKNOWN\""},  // two bits
  };
  int draw = 0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.reason);
    Send(Primitives(GSPrimType::Sprite | kTME | kFST, {{0, 0}, {Px(8), Px(8)}, {Px(8), 0}, {Px(16), Px(8)}}));
    if (c.dirty)
      Write({{0x3D, 0x123456 + static_cast<uint64_t>(draw)}});
    gs->FlushPending(c.reason);
    draw++;
    const std::string text = Text("0000" + std::to_string(draw) + "_vertex.txt");
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
    // Sprites come in pairs, with an empty line between them.
    EXPECT_NE(text.find("} # 1\n\n  - {X:     8.0000"), std::string::npos);
    EXPECT_NE(text.find("  min_uv:   {U:     0.0000, V:     0.0000}\n"), std::string::npos);
  }
}

TEST_F(DrawDumpsTest, TransfersBeforeADrawAreListedAndSavedAsImages)
{
  const std::vector<uint8_t> pixels = RandomBytes(8 * 4 * 4, 11);
  GifStream s;
  AppendUpload(s, 0x100, 1, 0, 0, 0, 8, 4, pixels);
  AppendUpload(s, 0x180, 1, 0, 0, 0, 4, 2, RandomBytes(4 * 2 * 4, 12));
  Draw(s.Append(Sprite()));
  // The next draw has a local-to-local move before it, the third nothing.
  Write({{0x50, BitBlt(0x100, 1, 0, 0x200, 1, 0)}, {0x51, TrxPos(0, 0, 0, 0)}, {0x52, TrxReg(8, 4)}, {0x53, 2}});
  Draw(Sprite());
  Draw(Sprite());

  EXPECT_EQ(Text("00001_transfers.txt"), "- type: EE_to_GS\n"
                                         "  BITBLTBUF: {DBP: 0x100, DBW: 1, DPSM: 0} # C_32\n"
                                         "  rect: [0, 0, 8, 4]\n"
                                         "\n"
                                         "- type: EE_to_GS\n"
                                         "  BITBLTBUF: {DBP: 0x180, DBW: 1, DPSM: 0} # C_32\n"
                                         "  rect: [0, 0, 4, 2]\n");
  EXPECT_EQ(Text("00002_transfers.txt"), "- type: GS_to_GS\n"
                                         "  BITBLTBUF: {SBP: 0x100, SBW: 1, SPSM: 0, DBP: 0x200, DBW: 1, DPSM: 0} "
                                         "# C_32 -> C_32\n"
                                         "  rect: [0, 0, 8, 4]\n");
  EXPECT_FALSE(Exists("00003_transfers.txt"));

  // The images hold the destination areas: the upload's colours, and the same after the move.
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < pixels.size(); i += 4)
    rgb.insert(rgb.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i), pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3);
  for (const char* name : {"00001_transfer00_EE_to_GS_0100_1_C_32_0_0_8_4.png",
                           "00002_transfer00_GS_to_GS_0100_1_C_32_0200_1_C_32_0_0_8_4.png"})
  {
    SCOPED_TRACE(name);
    EXPECT_EQ(GSImageTool::Header(dir.File(name)), "2 8 8 4");
    EXPECT_EQ(GSImageTool::Samples(dir.File(name), "rgb", "char"), rgb);
  }
  EXPECT_TRUE(Exists("00001_transfer01_EE_to_GS_0180_1_C_32_0_0_4_2.png"));
}

TEST_F(DrawDumpsTest, ADrawThatNeverPassesDumpsOnlyItsTransfers)
{
  GifStream s;
  AppendUpload(s, 0x100, 1, 0, 0, 0, 8, 4, RandomBytes(8 * 4 * 4, 13));
  s.Writes({{0x47, 1u << 16}});  // depth test NEVER
  int drawn = 0;
  gs->on_draw = [&](RecordingRenderer&) { drawn++; };
  Draw(s.Append(Sprite()));
  EXPECT_EQ(drawn, 0);
  EXPECT_EQ(g_gs_draw_number, 1u);
  EXPECT_FALSE(Exists("00001_context.txt"));
  EXPECT_FALSE(Exists("00001_vertex.txt"));
  EXPECT_TRUE(Exists("00001_transfers.txt"));
  EXPECT_TRUE(Exists("00001_transfer00_EE_to_GS_0100_1_C_32_0_0_8_4.png"));
}

TEST_F(DrawDumpsTest, DrawStatisticsCountSinceTheLastDumpedDraw)
{
  Draw(Primitives(GSPrimType::Sprite, {{0, 0}, {Px(8), Px(8)}, {Px(8), 0}, {Px(16), Px(8)}}));
  Draw(Sprite());
  EXPECT_EQ(Text("00001_draw_stats.txt"), "Prim: 2\nDraw: 1\nDrawCalls: 0\nReadbacks: 0\nSwizzle: 0\nUnswizzle: 0\n"
                                          "Fillrate: 0\nSyncPoint: 0\n");
  EXPECT_EQ(Text("00002_draw_stats.txt"), "Prim: 1\nDraw: 1\nDrawCalls: 0\nReadbacks: 0\nSwizzle: 0\nUnswizzle: 0\n"
                                          "Fillrate: 0\nSyncPoint: 0\n");
}

TEST_F(DrawDumpsTest, ALocalToHostReadSavesTheSourceBuffer)
{
  const std::vector<uint8_t> pixels = RandomBytes(8 * 4 * 4, 14);
  GifStream s;
  AppendUpload(s, 0x100, 1, 0, 0, 0, 8, 4, pixels);
  s.Writes({{0x50, BitBlt(0x100, 1, 0, 0, 0, 0)}, {0x51, TrxPos(2, 1, 0, 0)}, {0x52, TrxReg(6, 3)}, {0x53, 1}});
  Send(s);
  std::vector<uint8_t> read(6 * 3 * 4);
  gs->BeginFifoRead(static_cast<int>(read.size() / 16 + 1));
  // From (0, 0) to the far corner of the read.
  const std::string name = dir.File("00000_read_00100_1_C_32_2_1_8_4.png");
  EXPECT_EQ(GSImageTool::Header(name), "2 8 8 4");
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < pixels.size(); i += 4)
    rgb.insert(rgb.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i), pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3);
  EXPECT_EQ(GSImageTool::Samples(name, "rgb", "char"), rgb);
}

TEST_F(DrawDumpsTest, DumpPathsFollowTheRendererKind)
{
  EXPECT_EQ(gs->MakeDumpPath("%05lld_x.txt", 12LL), dir.File("00012_x.txt"));
  g_gs_renderer_type = GSRendererType::Vulkan;
  EXPECT_EQ(gs->MakeDumpPath("%s", "y"), dir.File("hw") + "/y");
}

TEST_F(DrawDumpsTest, NothingIsDumpedWithoutTheDrawingRenderersFolder)
{
  EXPECT_TRUE(gs->DumpSelected());
  g_gs_active_options.SWDumpDirectory.clear();
  EXPECT_FALSE(gs->DumpSelected());
  Draw(Sprite());
  EXPECT_FALSE(Exists("00001_context.txt"));
  // The other renderer's folder still counts for that renderer.
  g_gs_renderer_type = GSRendererType::Vulkan;
  EXPECT_TRUE(gs->DumpSelectedAt(1, 0));
  g_gs_active_options.HWDumpDirectory.clear();
  EXPECT_FALSE(gs->DumpSelectedAt(1, 0));
}

} // namespace
