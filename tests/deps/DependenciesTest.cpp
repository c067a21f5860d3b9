// Links every third-party library and calls one function of each, so a broken set-up fails here
// first and by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <zlib.h>
#include <zstd.h>
#include <lz4.h>
#include <png.h>
#include <jpeglib.h>
#include <webp/encode.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <yaml-cpp/yaml.h>
#include <fmt/format.h>
#include <cpuinfo.h>
#include <soundtouch/SoundTouch.h>
#include <SimpleIni.h>
#include <fast_float/fast_float.h>
#include <lzma.h>
#include <LzmaEnc.h>
#include <libiberty.h>
#include <demangle.h>
#include <kissfft/kiss_fft.h>
#include <curl/curl.h>
#include <libchdr/chd.h>
#include <zip.h>
#include <rc_client.h>
#include <vulkan/vulkan.h>
#include <vk_mem_alloc.h>
#include <plutovg.h>
#include <plutosvg.h>
#include <imgui.h>
#include <imgui_freetype.h>

TEST(Dependencies, CompressionLibrariesAnswer)
{
  EXPECT_STREQ(zlibVersion(), ZLIB_VERSION);
  EXPECT_GE(ZSTD_versionNumber(), 10500u);
  EXPECT_GT(LZ4_versionNumber(), 0);
  EXPECT_GT(lzma_version_number(), 0u);
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  EXPECT_EQ(props.level, 5);
  EXPECT_STREQ(chd_error_string(CHDERR_NONE), "no error");
  EXPECT_EQ(std::string(zip_libzip_version()).substr(0, 4), "1.11");
}

TEST(Dependencies, ImageAndFontLibrariesAnswer)
{
  EXPECT_GT(png_access_version_number(), 10600u);
  jpeg_error_mgr err;
  EXPECT_NE(jpeg_std_error(&err), nullptr);
  EXPECT_GT(WebPGetEncoderVersion(), 0);
  FT_Library ft = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  FT_Done_FreeType(ft);
  EXPECT_GT(plutovg_version(), 0);
  EXPECT_GT(plutosvg_version(), 0);
}

TEST(Dependencies, TextAndDataLibrariesAnswer)
{
  EXPECT_EQ(YAML::Load("a: 3")["a"].as<int>(), 3);
  EXPECT_EQ(fmt::format("{:08X}", 0x80070005u), "80070005");
  double d = 0;
  const char text[] = "1.25";
  EXPECT_EQ(fast_float::from_chars(text, text + 4, d).ec, std::errc());
  EXPECT_EQ(d, 1.25);
  CSimpleIniA ini;
  ASSERT_GE(ini.LoadData("[s]\nk=v\n"), 0);
  EXPECT_STREQ(ini.GetValue("s", "k"), "v");
  char* demangled = cplus_demangle("_Z3fooi", DMGL_PARAMS | DMGL_ANSI);
  ASSERT_NE(demangled, nullptr);
  EXPECT_STREQ(demangled, "foo(int)");
  free(demangled);
}

TEST(Dependencies, SystemAndMediaLibrariesAnswer)
{
  EXPECT_TRUE(cpuinfo_initialize());
  EXPECT_GT(cpuinfo_get_processors_count(), 0u);
  EXPECT_NE(soundtouch::SoundTouch::getVersionString(), nullptr);
  kiss_fft_cfg cfg = kiss_fft_alloc(16, 0, nullptr, nullptr);
  ASSERT_NE(cfg, nullptr);
  kiss_fft_free(cfg);
  EXPECT_NE(curl_version(), nullptr);
  rc_client_t* client = rc_client_create(nullptr, nullptr);
  ASSERT_NE(client, nullptr);
  rc_client_destroy(client);
  EXPECT_EQ(VMA_VULKAN_VERSION >= 1000000, true);
}

TEST(Dependencies, ImGuiBuildsWithFreeType)
{
  IMGUI_CHECKVERSION();
  ImGuiContext* ctx = ImGui::CreateContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(std::string(ImGui::GetVersion()).substr(0, 4), "1.92");
  EXPECT_NE(ImGuiFreeType::GetFontLoader(), nullptr);
  ImGui::DestroyContext(ctx);
}
