#pragma once

#include "TextureCacheFixture.h"

#include "common/Eventually.h"
#include "gs/GSScratchDirectory.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacementsState.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A texture cache over the recording device with the texture folder in a scratch directory, a
// running game whose serial the test chooses, and the on-screen messages recorded. The
// replacement module is stopped and emptied after each test.
class ReplacementTest : public TextureCacheTest
{
protected:
  struct Links : GSRendererLinks
  {
    std::string serial = "SLUS_123.45";
    std::string CurrentDiscSerial() override { return serial; }
  };

  ReplacementTest() : m_saved_textures(EmuFolders::Textures)
  {
    EmuFolders::Textures = dir.Path().string();
    GSSetRendererLinks(&links);
    messages().clear();
    GSMessages::SetSink([](std::string_view key, std::string_view, std::string_view text, float seconds) {
      messages().push_back(std::string(key) + "|" + std::string(text) + "|" + std::to_string(int(seconds)));
    });
    device.features().bc1to3_textures = true;
    device.features().bc7_textures = true;
  }
  ~ReplacementTest() override
  {
    GSTextureReplacements::StopAll();
    GSMessages::SetSink(nullptr);
    GSSetRendererLinks(nullptr);
    EmuFolders::Textures = m_saved_textures;
  }

  static std::vector<std::string>& messages()
  {
    static std::vector<std::string> list;
    return list;
  }

  // The game's folder below the texture folder, made with its parents.
  std::filesystem::path GameFolder(const std::string& leaf)
  {
    const std::filesystem::path path = dir.Path() / links.serial / leaf;
    std::filesystem::create_directories(path);
    return path;
  }

  // Polls until the condition holds; false after ten seconds.
  static bool WaitUntil(const std::function<bool()>& condition)
  {
    return Eventually(condition, std::chrono::seconds(10));
  }

  // Lets every queued job run, then stops the worker once the last one is done.
  static void FinishQueuedWork()
  {
    WaitUntil(GSTextureReplacements::LoaderQueueEmpty);
    GSTextureReplacements::StopLoaderThread();
  }

  GSScratchDirectory dir;
  Links links;

private:
  std::string m_saved_textures;
};
