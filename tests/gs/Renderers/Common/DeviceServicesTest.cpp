#include "DeviceFixture.h"
#include "RendererFixture.h"

#include "common/SettingsInterface.h"
#include "vemux-gsrunner/DirectSurface.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/IgnoredAssertions.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <set>
#include <vector>

namespace {

using F = GSTextureFormat;
using U = GSTextureUsage;

} // namespace

TEST(DeviceHelpers, TextureCopyAreaCoversTheDrawInWholeBlocks)
{
  struct Case
  {
    GSRect texture, draw, area;
  };
  constexpr Case kCases[] = {
    {{0, 0, 64, 64}, {3, 5, 9, 11}, {0, 4, 12, 12}},
    {{0, 0, 64, 64}, {0, 0, 64, 61}, {0, 0, 64, 64}}, // 95 % or more: the whole texture
    {{0, 0, 64, 64}, {0, 0, 64, 60}, {0, 0, 64, 60}},
    {{0, 0, 64, 64}, {61, 61, 63, 63}, {60, 60, 64, 64}},
    {{0, 0, 62, 62}, {57, 1, 61, 2}, {56, 0, 62, 4}}, // rounded out, then cut to the texture
    {{0, 0, 64, 64}, {9, 9, 9, 20}, {9, 9, 9, 20}},   // empty: as it is
    {{0, 0, 64, 64}, {9, 20, 10, 4}, {9, 20, 10, 4}},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(GSDevice::GetTextureCopyArea(c.texture, c.draw), c.area) << c.draw;
}

TEST(DeviceHelpers, SpriteExpandIndicesMakeTwoTrianglesPerQuad)
{
  std::vector<uint16_t> indices(GSDevice::kSpriteExpandIndexCount + 1, 0xABCD);
  GSDevice::FillSpriteExpandIndices(indices.data());
  EXPECT_EQ(GSDevice::kSpriteExpandIndexCount, 98298u);
  for (uint32_t q = 0; q < 16383; q++)
  {
    const uint16_t v = static_cast<uint16_t>(4 * q);
    const std::vector<uint16_t> quad(indices.begin() + 6 * q, indices.begin() + 6 * q + 6);
    ASSERT_EQ(quad, (std::vector<uint16_t>{v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 2),
                                            uint16_t(v + 3)}));
  }
  EXPECT_EQ(indices[98292], 0xFFF8);
  EXPECT_EQ(indices.back(), 0xABCD);
}

TEST(DeviceHelpers, FullscreenModesReadBackAsWritten)
{
  uint32_t w = 0, h = 0;
  float hz = 0;
  const std::string text = GSDevice::FormatFullscreenMode(1920, 1080, 59.94f);
  EXPECT_EQ(text, "1920 x 1080 @ 59.939999 Hz");
  ASSERT_TRUE(GSDevice::ParseFullscreenModeText(text, &w, &h, &hz));
  EXPECT_EQ(w, 1920u);
  EXPECT_EQ(h, 1080u);
  EXPECT_EQ(hz, 59.94f);

  struct Case
  {
    const char* text;
    bool ok;
    uint32_t w, h;
  };
  constexpr Case kCases[] = {
    {"640x480@60", true, 640, 480},
    {"800 x  600 @  75 Hz", true, 800, 600},
    {"1920 x", false, 0, 0},
    {"1920 1080 @ 60", false, 0, 0},
    {"x 1080 @ 60", false, 0, 0},
    {"1920 x 1080", false, 0, 0},
    {"1920 x 1080 @ Hz", false, 0, 0},
    {"4294967296 x 1 @ 60", false, 0, 0},
    {"", false, 0, 0},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.text);
    w = h = 7;
    hz = 7;
    EXPECT_EQ(GSDevice::ParseFullscreenModeText(c.text, &w, &h, &hz), c.ok);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    if (!c.ok)
    {
      EXPECT_EQ(hz, 0.0f);
    }
  }
}

TEST(DeviceHelpers, TheFullscreenModeComesFromTheBaseSettings)
{
  SettingsInterface& base = TestBaseSettings();
  uint32_t w = 0, h = 0;
  float hz = 0;
  EXPECT_FALSE(GSDevice::ParseFullscreenMode(&w, &h, &hz)); // unset
  base.SetStringValue("EmuCore/GS", "FullscreenMode", "1280 x 720 @ 50 Hz");
  EXPECT_TRUE(GSDevice::ParseFullscreenMode(&w, &h, &hz));
  EXPECT_EQ(w, 1280u);
  EXPECT_EQ(h, 720u);
  EXPECT_EQ(hz, 50.0f);
  // The layer is the process's: the other tests find it as it was.
  base.DeleteValue("EmuCore/GS", "FullscreenMode");
}

TEST(DeviceNames, ShaderAndInterfaceNames)
{
  EXPECT_STREQ(GetShaderConvertName(ShaderConvert::COPY), "ps_copy");
  EXPECT_STREQ(GetShaderConvertName(ShaderConvert::DEPTH32_TO_16_BITS), "ps_convert_depth32_32bits");
  EXPECT_STREQ(GetShaderConvertName(ShaderConvert::DEPTH32_TO_RGB8), "ps_convert_depth32_rgba8");
  EXPECT_STREQ(GetShaderConvertName(ShaderConvert::YUV), "ps_yuv");
  EXPECT_STREQ(GetShaderConvertName(static_cast<ShaderConvert>(28)), "ShaderConvertUnknownShader");
  EXPECT_STREQ(GetShaderConvertMacroName(ShaderConvert::RGB5A1_TO_DEPTH16), "RGB5A1_TO_DEPTH16");
  EXPECT_EQ(GetShaderConvertMacroName(static_cast<ShaderConvert>(28)), nullptr);
  EXPECT_STREQ(GetDisplayShaderName(DisplayShader::COPY), "ps_copy");
  EXPECT_STREQ(GetDisplayShaderName(static_cast<DisplayShader>(7)), "ps_automagical_supersampling");
  EXPECT_STREQ(GetDisplayShaderName(static_cast<DisplayShader>(8)), "DisplayShaderUnknownShader");
  const char* const apis[] = {"None", "D3D11", "Metal", "D3D12", "Vulkan", "OpenGL", "Unknown"};
  for (int i = 0; i < 7; i++)
    EXPECT_STREQ(GetRenderAPIName(static_cast<RenderAPI>(i)), apis[i]);
}

TEST(DeviceNames, ConvertKeyListOrder)
{
  // Every key once; the groups in order: depth copies, colour shaders, colour-to-depth variants,
  // then every write mask of COPY and of RTA_CORRECTION.
  const std::set<uint32_t> distinct = [] {
    std::set<uint32_t> keys;
    for (const GSConvertKey& k : ConvertKeyList)
      keys.insert(k.bits);
    return keys;
  }();
  EXPECT_EQ(distinct.size(), 72u);
  EXPECT_EQ(ConvertKeyList[0].bits, 0xF01u);
  EXPECT_EQ(ConvertKeyList[1].bits, 0x10F01u);
  EXPECT_EQ(ConvertKeyList[2].bits, 0xF02u);
  EXPECT_EQ(ConvertKeyList[14].bits, 0x70Fu); // DEPTH32_TO_RGB8 writes RGB
  EXPECT_EQ(ConvertKeyList[16].bits, 0xF11u);
  EXPECT_EQ(ConvertKeyList[19].bits, 0x30F11u);
  EXPECT_EQ(ConvertKeyList[32].bits, 0xF15u);
  EXPECT_EQ(ConvertKeyList[33].bits, 0x10F15u);
  EXPECT_EQ(ConvertKeyList[39].bits, 0xF1Bu);
  EXPECT_EQ(ConvertKeyList[40].bits, 0x000u);
  EXPECT_EQ(ConvertKeyList[55].bits, 0xF00u);
  EXPECT_EQ(ConvertKeyList[56].bits, 0x009u);
  EXPECT_EQ(ConvertKeyList[71].bits, 0xF09u);
}

class DeviceWindow : public DeviceTest
{
};

TEST_F(DeviceWindow, TheRegisteredWindowIsCopiedIn)
{
  int window = 1, display = 2;
  char error[128];
  ASSERT_TRUE(RegisterDirectSurface(4, 0, &window, &display, 800, 600, 1.5f, error, sizeof(error)));
  EXPECT_TRUE(device.ObtainRenderWindow());
  UnregisterDirectSurface();
  const WindowInfo& wi = device.GetWindowInfo();
  EXPECT_EQ(wi.type, WindowInfo::Type::NativeWindow);
  EXPECT_EQ(wi.window_handle, &window);
  EXPECT_EQ(wi.surface_width, 800u);
  EXPECT_EQ(wi.surface_scale, 1.5f);
  EXPECT_FALSE(device.UsesLowerLeftOrigin());
}

TEST_F(DeviceWindow, OnlyThrottledFIFOPresentationSkipsFields)
{
  device.window().surface_refresh_rate = 1e-9f; // a period far longer than any test
  for (GSVSyncMode mode : {GSVSyncMode::Off, GSVSyncMode::Mailbox})
  {
    device.SetVSyncMode(mode, true);
    EXPECT_FALSE(device.ShouldSkipPresent());
  }
  device.SetVSyncMode(GSVSyncMode::FIFO, false);
  EXPECT_FALSE(device.ShouldSkipPresent());
  device.SetVSyncMode(GSVSyncMode::FIFO, true);
  EXPECT_TRUE(device.ShouldSkipPresent());
}

TEST_F(DeviceWindow, TheBaseDisplayStretchIsReported)
{
  IgnoredAssertions assertions;
  CpuTexture t(U::Sampled, 1, 1, 1, F::Color);
  device.GSDevice::DoStretchRect(&t, GSRectF{0, 0, 1, 1}, nullptr, GSRectF{0, 0, 1, 1}, DisplayShader::COPY, false);
  ASSERT_EQ(assertions.reports().size(), 1u);
  EXPECT_NE(assertions.reports()[0].find("Not implemented"), std::string::npos);
}

namespace {

class ImGuiTextures : public DeviceTest
{
protected:
  ImGuiTextures() : m_context(ImGui::CreateContext()) {}
  ~ImGuiTextures() override
  {
    for (ImTextureData* record : m_records)
    {
      ImGui::GetPlatformIO().Textures.find_erase(record);
      IM_DELETE(record);
    }
    ImGui::DestroyContext(m_context);
  }

  // A texture request of Dear ImGui, filled with a pattern.
  ImTextureData* Request(int width, int height)
  {
    ImTextureData* record = IM_NEW(ImTextureData)();
    record->Create(ImTextureFormat_RGBA32, width, height);
    for (int i = 0; i < width * height * 4; i++)
      record->Pixels[i] = static_cast<unsigned char>(i * 7);
    record->SetStatus(ImTextureStatus_WantCreate);
    ImGui::GetPlatformIO().Textures.push_back(record);
    m_records.push_back(record);
    return record;
  }

  static uint32_t RecordPixel(ImTextureData* record, int x, int y)
  {
    uint32_t v;
    std::memcpy(&v, record->GetPixelsAt(x, y), 4);
    return v;
  }

private:
  ImGuiContext* m_context;
  std::vector<ImTextureData*> m_records;
};

} // namespace

TEST_F(ImGuiTextures, RequestsAreCreatedUpdatedAndDestroyed)
{
  ImTextureData* record = Request(16, 8);
  device.UpdateImGuiTextures();
  ASSERT_EQ(record->Status, ImTextureStatus_OK);
  auto* texture = static_cast<CpuTexture*>(record->BackendUserData);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(record->TexID, texture->GetUIHandle());
  EXPECT_EQ(texture->GetUsage(), U::Sampled);
  EXPECT_EQ(texture->GetFormat(), F::Color);
  EXPECT_EQ(texture->Pixel32(15, 7), RecordPixel(record, 15, 7));
  EXPECT_EQ(texture->maps, 1);

  // An update of a rectangle, on a back end without mappings: uploaded row by row.
  texture->mappable = false;
  for (int y = 2; y < 5; y++)
    std::memset(record->GetPixelsAt(3, y), 0x5A, 4 * 4);
  record->UpdateRect = ImTextureRect{3, 2, 4, 3};
  record->SetStatus(ImTextureStatus_WantUpdates);
  device.UpdateImGuiTextures();
  EXPECT_EQ(record->Status, ImTextureStatus_OK);
  EXPECT_EQ(texture->uploads, 3);
  EXPECT_EQ(texture->Pixel32(6, 4), 0x5A5A5A5Au);
  EXPECT_EQ(texture->Pixel32(7, 4), RecordPixel(record, 7, 4));

  record->SetStatus(ImTextureStatus_WantDestroy);
  device.UpdateImGuiTextures();
  EXPECT_EQ(record->Status, ImTextureStatus_Destroyed);
  EXPECT_EQ(record->BackendUserData, nullptr);
  EXPECT_EQ(record->TexID, ImTextureID_Invalid);
  EXPECT_TRUE(device.ListsInPool(texture));
}

TEST_F(ImGuiTextures, AFailedCreationIsReportedAndLeftForLater)
{
  ImTextureData* record = Request(4, 4);
  IgnoredAssertions assertions;
  device.fail_creations = 2;
  device.UpdateImGuiTextures();
  EXPECT_EQ(record->Status, ImTextureStatus_WantCreate);
  ASSERT_EQ(assertions.reports().size(), 1u);
  EXPECT_NE(assertions.reports()[0].find("Failed to create ImGui texture"), std::string::npos);
}

TEST_F(ImGuiTextures, UploadsStayInsideTheTextureThePoolGave)
{
  device.SetMaxTextureSize(8);
  ImTextureData* record = Request(12, 4);
  device.UpdateImGuiTextures();
  auto* texture = static_cast<CpuTexture*>(record->BackendUserData);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 8);
  EXPECT_EQ(texture->Pixel32(7, 3), RecordPixel(record, 7, 3));
}

TEST_F(ImGuiTextures, ReleaseReturnsEveryLiveTexture)
{
  ImTextureData* a = Request(4, 4);
  ImTextureData* b = Request(8, 4);
  device.UpdateImGuiTextures();
  GSTexture* ta = static_cast<GSTexture*>(a->BackendUserData);
  device.ReleaseImGuiTextures();
  EXPECT_EQ(a->Status, ImTextureStatus_Destroyed);
  EXPECT_EQ(b->Status, ImTextureStatus_Destroyed);
  EXPECT_TRUE(device.ListsInPool(ta));
  EXPECT_EQ(device.PooledTextureCount(), 2u);
}

TEST(DeviceResources, CASHeadersArePastedOverTheirIncludes)
{
  ScratchDir dir;
  const std::string saved = EmuFolders::Resources;
  EmuFolders::Resources = dir.path().string();
  std::filesystem::create_directories(dir.path() / "shaders" / "common");
  std::string shader = "#version 450\n#include \"ffx_a.h\"\n#include \"ffx_cas.h\"\nvoid main() {}\n";
  const std::string original = shader;

  // One header missing: nothing changes.
  WriteBytes(dir.path() / "shaders/common/ffx_a.h", "// a\n#define A_GPU 1");
  EXPECT_FALSE(GSDevice::ExpandCASIncludes(shader));
  EXPECT_EQ(shader, original);

  WriteBytes(dir.path() / "shaders/common/ffx_cas.h", "// cas\n#include \"ffx_cas.h\"");
  EXPECT_TRUE(GSDevice::ExpandCASIncludes(shader));
  EXPECT_EQ(shader, "#version 450\n// a\n#define A_GPU 1\n// cas\n#include \"ffx_cas.h\"\nvoid main() {}\n");
  EXPECT_EQ(ReadResourceTextFile("shaders/common/ffx_a.h"), "// a\n#define A_GPU 1");
  EXPECT_FALSE(ReadResourceTextFile("shaders/none.h").has_value());
  EmuFolders::Resources = saved;
}
