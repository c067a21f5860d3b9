// The renderer that draws nothing keeps the GS running and presents the UI every field.
#include "RendererFixture.h"

#include "gs/GSStateFixture.h"

#include "vemux/GS/GSFormatTable.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSRendererNull.h"
#include "vemux/IgnoredAssertions.h"

namespace {

class NullRenderer : public RendererTest
{
protected:
  NullRenderer() { MakeRenderer<GSRendererNull>(); }

  void Send(const GifStream& s) { renderer().TransferPackets(s.data(), s.qwords()); }
  void Write(const std::vector<std::pair<uint8_t, uint64_t>>& writes) { Send(GifStream().Writes(writes)); }
  uint32_t Pixel(uint32_t bp, int x, int y) const
  {
    return g_gs_format_table[GSPsm::C_32].read_pixel(g_active_gs_renderer->mem, x, y, bp, 1);
  }
};

} // namespace

TEST_F(NullRenderer, EveryFieldPresentsTheUiWithoutAPicture)
{
  for (int field = 0; field < 3; field++)
    VSync(field & 1);
  EXPECT_EQ(Sequence({"MergeCircuits", "BeginPresent", "PresentRectToDisplay", "RenderFullscreenUI",
                      "DrawOnScreenDisplay", "EndPresent", "BeginUiFrame"}),
            (std::vector<std::string>{"BeginPresent", "RenderFullscreenUI", "DrawOnScreenDisplay", "EndPresent",
                                      "BeginUiFrame", "BeginPresent", "RenderFullscreenUI", "DrawOnScreenDisplay",
                                      "EndPresent", "BeginUiFrame", "BeginPresent", "RenderFullscreenUI",
                                      "DrawOnScreenDisplay", "EndPresent", "BeginUiFrame"}));
  EXPECT_EQ(renderer().GetLastInternalSize().width, 0);
}

TEST_F(NullRenderer, ScreenshotsFailForWantOfAPicture)
{
  renderer().RequestScreenshot("/nonexistent/shot.png", 0);
  VSync();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].key, "GSScreenshot");
  EXPECT_EQ(Messages()[0].icon, "\xef\x80\xb0");
  EXPECT_EQ(Messages()[0].text, "Failed to render/download screenshot. No game picture has been drawn.");
  EXPECT_EQ(Messages()[0].seconds, 15.0f);
  EXPECT_FALSE(renderer().HasPendingScreenshot()) << "the request is consumed either way";
}

// Transfers and local-to-local moves reach local memory; draws do not.
TEST_F(NullRenderer, DrawsChangeNothingButTransfersDo)
{
  IgnoredAssertions assertions;
  GifStream s;
  AppendUpload(s, 0x100, 1, GSPsm::C_32, 0, 0, 8, 8, std::vector<uint8_t>(8 * 8 * 4, 0xAB));
  Send(s);
  Write({{0x50, BitBlt(0x100, 1, GSPsm::C_32, 0x200, 1, GSPsm::C_32)}, {0x51, TrxPos(0, 0, 0, 0)},
         {0x52, TrxReg(8, 8)}, {0x53, 2}});
  // A sprite and an edge-antialiased triangle over frame page 0.
  Write({{0x4C, Frame(0, 1, 0)}, {0x40, Scissor(0, 63, 0, 31)}, {0x18, 0}, {0x00, 6}, {0x01, 0xFFFFFFFF},
         {0x05, XyzReg(0, 0, 0)}, {0x05, XyzReg(32 << 4, 16 << 4, 0)}, {0x00, 3 | 1 << 7},
         {0x05, XyzReg(0, 0, 0)}, {0x05, XyzReg(16 << 4, 0, 0)}, {0x05, XyzReg(0, 16 << 4, 0)}});
  renderer().FlushPending(GSFlushReason::VSYNC);

  EXPECT_EQ(Pixel(0x100, 3, 3), 0xABABABABu);
  EXPECT_EQ(Pixel(0x200, 7, 7), 0xABABABABu) << "the move copied the upload";
  EXPECT_EQ(Pixel(0, 4, 4), 0u) << "the sprite drew nothing";
  EXPECT_TRUE(assertions.reports().empty()) << "coverage alpha is answered, not reported";
  EXPECT_FALSE(renderer().IsCoverageAlphaSupported());
}

TEST_F(NullRenderer, LocalMemoryWriteRecordsDoNotOutliveTheField)
{
  GifStream s;
  AppendUpload(s, 0x100, 1, GSPsm::C_32, 0, 0, 8, 8, std::vector<uint8_t>(8 * 8 * 4, 1));
  Send(s);
  renderer().FlushPending(GSFlushReason::VSYNC);
  EXPECT_FALSE(renderer().draw_transfers.empty());
  VSync();
  EXPECT_TRUE(renderer().draw_transfers.empty());
}
