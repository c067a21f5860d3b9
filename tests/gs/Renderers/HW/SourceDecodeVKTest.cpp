// Sources made from local memory on the Vulkan device over the processor's driver with the
// validation layer: after an image transfer, the downloaded source texture holds exactly what the
// format's texture reader gives for that memory, for each format, palette storage mode, TEXA and
// palette-index texture, through block uploads and through whole-level loads.
#include "gs/Renderers/HW/TextureCacheVKFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <cstring>
#include <vector>

namespace {

using Source = GSTextureCache::Source;

constexpr int32_t kDecodeSize = 64;
constexpr uint32_t kTextureBase = 0x200;
constexpr uint32_t kClutBase = 0x3000;

using SourceDecodeVKTest = TextureCacheVKTest;

struct DecodeCase
{
  const char* name;
  uint32_t psm;
  uint32_t bw;
  uint32_t cpsm; // palette formats: the CLUT's format
  uint32_t csm;  // 0 CSM1, 1 CSM2
  uint32_t aem, ta0, ta1;
  bool paltex;       // palette indices in an R8 texture
  uint8_t preloading; // 0: block uploads; 2: whole levels through the hash cache
};

constexpr DecodeCase kDecodeCases[] = {
  {"32-bit", GSPsm::C_32, 1, 0, 0, 0, 0, 0, false, 0},
  {"32-bit, whole level", GSPsm::C_32, 1, 0, 0, 0, 0, 0, false, 2},
  {"24-bit", GSPsm::C_24, 1, 0, 0, 0, 0x40, 0, false, 0},
  {"24-bit, black transparent", GSPsm::C_24, 1, 0, 0, 1, 0x80, 0, false, 2},
  {"16-bit", GSPsm::C_16, 1, 0, 0, 0, 0x20, 0xA0, false, 0},
  {"16-bit, black transparent", GSPsm::C_16, 1, 0, 0, 1, 0x20, 0xA0, false, 2},
  {"16-bit S", GSPsm::C_16S, 1, 0, 0, 1, 0x11, 0x77, false, 0},
  {"8-bit, CSM1 32-bit CLUT", GSPsm::P_8, 2, GSPsm::C_32, 0, 0, 0, 0, false, 0},
  {"8-bit, CSM1 16-bit CLUT", GSPsm::P_8, 2, GSPsm::C_16, 0, 0, 0x30, 0x90, false, 2},
  {"8-bit, CSM2", GSPsm::P_8, 2, GSPsm::C_16, 1, 1, 0x30, 0x90, false, 0},
  {"8-bit indices", GSPsm::P_8, 2, GSPsm::C_32, 0, 0, 0, 0, true, 0},
  {"8-bit indices, whole level", GSPsm::P_8, 2, GSPsm::C_32, 0, 0, 0, 0, true, 2},
  {"4-bit, CSM1", GSPsm::P_4, 2, GSPsm::C_32, 0, 0, 0, 0, false, 0},
  {"4-bit, CSM2", GSPsm::P_4, 2, GSPsm::C_16, 1, 0, 0x10, 0x50, false, 2},
  {"4-bit indices", GSPsm::P_4, 2, GSPsm::C_32, 0, 0, 0, 0, true, 0},
  {"8-bit in alpha", GSPsm::P_8H, 1, GSPsm::C_32, 0, 0, 0, 0, false, 0},
  {"8-bit in alpha, indices", GSPsm::P_8H, 1, GSPsm::C_32, 0, 0, 0, 0, true, 2},
  {"4-bit in low alpha", GSPsm::P_4HL, 1, GSPsm::C_32, 0, 0, 0, 0, false, 2},
  {"4-bit in high alpha", GSPsm::P_4HH, 1, GSPsm::C_16, 0, 0, 0x60, 0xF0, false, 0},
};

TEST_F(SourceDecodeVKTest, DownloadedSourcesEqualTheTextureReaders)
{
  uint32_t seed = 1;
  for (const DecodeCase& c : kDecodeCases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.texture_preloading = c.preloading;
    g_gs_active_options.paltex = c.paltex;
    const GSFormatInfo& f = g_gs_format_table[c.psm];
    GIFRegTEX0 tex0 = TextureTex0(kTextureBase, c.bw, c.psm, 6, 6);
    GIFRegTEXA texa{};
    texa.AEM = c.aem;
    texa.TA0 = c.ta0;
    texa.TA1 = c.ta1;
    WriteRandomImage(*mem, kTextureBase, c.bw, c.psm, {0, 0, kDecodeSize, kDecodeSize}, seed++);

    if (f.pal != 0)
    {
      // The CLUT: 16 x 16 entries of one buffer for CSM1, a row of a wider one for CSM2.
      tex0.CBP = kClutBase;
      tex0.CPSM = c.cpsm;
      tex0.CSM = c.csm;
      tex0.CLD = 1;
      GIFRegTEXCLUT texclut{};
      if (c.csm)
      {
        texclut.CBW = 4;
        texclut.COV = 2;
        WriteRandomImage(*mem, kClutBase, 4, c.cpsm, {0, 0, 256, 4}, seed++);
      }
      else
      {
        WriteRandomImage(*mem, kClutBase, 1, c.cpsm, {0, 0, 16, 16}, seed++);
      }
      mem->clut.LoadFromMemory(tex0, texclut);
      mem->clut.ExpandToRgba32(tex0, texa);
      std::memcpy(renderer.clut, mem->clut.palette32, sizeof(renderer.clut));
    }

    const GSRect whole = {0, 0, kDecodeSize, kDecodeSize};
    Source* s = cache->MakeSource(tex0, texa, GIFRegCLAMP{}, nullptr, 0, 0, nullptr, &whole, nullptr, {}, false);
    ASSERT_NE(s, nullptr);
    s->Update(whole, 0);
    EXPECT_EQ(s->from_hash_cache != nullptr, c.preloading == 2);
    const bool indices = s->texture->GetFormat() == GSTextureFormat::UNorm8;
    EXPECT_EQ(indices, c.paltex);

    const std::vector<uint8_t> texels = Finish(*static_cast<GSTextureVK*>(s->texture));
    const std::vector<uint8_t> expected = ReadTexels(*mem, tex0, texa, whole, indices);
    ASSERT_EQ(texels.size(), expected.size());
    size_t wrong = 0;
    for (size_t i = 0; i < texels.size() && wrong < 5; i++)
    {
      if (texels[i] != expected[i])
        ADD_FAILURE() << "byte " << i << ": " << int(texels[i]) << " want " << int(expected[i]) << " wrong " << ++wrong;
    }
    cache->source_map.RemoveSource(s);
  }
}

} // namespace
