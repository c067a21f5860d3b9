// The selector's preview of a state the machine wrote, against what tools nobody here wrote read
// from the same file: bsdtar unpacks its Screenshot.png and ImageMagick decodes it.
#include "common/FileContents.h"
#include "gs/Renderers/Common/CpuTexture.h"
#include "gs/Renderers/Common/RecordingDevice.h"

#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/SaveStateSelectorUI.h"
#include "vemux/ScratchFiles.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"

#include <fmt/format.h>
#include <gtest/gtest.h>


namespace {

// One game whose slot 1 is the given state file, previews read as the machine reads them.
class StateFileLinks : public SaveStateSelectorUILinks
{
public:
  explicit StateFileLinks(std::string path) : m_path(std::move(path)) {}
  std::string CurrentDiscSerial() override { return "SLES-12345"; }
  std::string BuildSaveStateFileName(const std::string&, uint32_t, int32_t slot, bool) override
  {
    return slot == 1 ? m_path : m_path + ".missing";
  }
  bool ReadScreenshot(const std::string& path, uint32_t* width, uint32_t* height,
                      std::vector<uint32_t>* pixels) override
  {
    return SaveState::ReadScreenshotFromFile(path, width, height, pixels);
  }

private:
  std::string m_path;
};

TEST(SaveStateSelectorPreview, APreviewHoldsThePixelsOfTheStatesScreenshot)
{
  ScratchDir scratch;
  const std::string state = scratch.File("slot.kvs");
  const std::string fixtures = VEMUX_LIFECYCLE_FIXTURES;
  ASSERT_EQ(std::system(fmt::format("'{}' --bios '{}/boot.rom' --elf '{}/state-guest.elf' --instructions 400000 "
                                    "--save-state-at 300000 --save-state-file '{}' > /dev/null",
                                    VEMUX_BOOT_MACHINE, fixtures, fixtures, state)
                            .c_str()),
            0);
  const std::string png = scratch.File("Screenshot.png"), rgba = scratch.File("Screenshot.rgba");
  ASSERT_EQ(std::system(fmt::format("bsdtar -xOf '{}' Screenshot.png > '{}'", state, png).c_str()), 0);
  ASSERT_EQ(std::system(fmt::format("convert '{}' -depth 8 rgba:'{}'", png, rgba).c_str()), 0);
  const std::vector<uint8_t> expected = ReadFileBytes(rgba);
  ASSERT_FALSE(expected.empty());

  RecordingDevice device;
  g_active_gs_device = &device;
  StateFileLinks links(state);
  SaveStateSelectorUI::SetLinks(&links);
  SaveStateSelectorUI::RefreshList("SLES-12345", 0);

  CpuTexture* preview = static_cast<CpuTexture*>(SaveStateSelectorUI::Entry(0).preview);
  ASSERT_NE(preview, nullptr);
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < preview->GetHeight(); y++)
  {
    const uint8_t* row = preview->PixelAt(0, y);
    pixels.insert(pixels.end(), row, row + preview->GetWidth() * 4);
  }
  EXPECT_EQ(pixels.size(), expected.size());
  EXPECT_TRUE(pixels == expected) << "the preview differs from ImageMagick's decoding";
  EXPECT_EQ(SaveStateSelectorUI::Entry(1).preview, nullptr);
  EXPECT_EQ(SaveStateSelectorUI::Entry(1).summary, "No save present in this slot");

  SaveStateSelectorUI::DestroyTextures();
  SaveStateSelectorUI::SetLinks(nullptr);
  g_active_gs_device = nullptr;
}

} // namespace
