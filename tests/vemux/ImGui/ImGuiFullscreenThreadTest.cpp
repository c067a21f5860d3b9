#include "ImGuiFixture.h"

#include "common/Assertions.h"
#include "common/Eventually.h"
#include "vemux/ScratchFiles.h"

#include <fmt/format.h>

#include <thread>

namespace {

using namespace ImGuiFullscreen;

class FullscreenThreadTest : public FullscreenTest
{
protected:
  // A w x h PNG in the scratch folder.
  std::string Png(const char* name, int width, int height)
  {
    const std::string path = scratch.File(name);
    const std::string command = fmt::format("convert -size {}x{} xc:'#4080c0' -depth 8 PNG32:'{}'", width, height, path);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  }

  size_t CreationsOfSize(int width, int height) const
  {
    size_t count = 0;
    for (const RecordingDevice::Call& call : device.CallsOf("CreateBackendTexture"))
      count += call.width == width && call.height == height;
    return count;
  }

  // Uploads finished loads until the path's cache entry is no longer the placeholder.
  bool WaitForLoad(const std::string& path)
  {
    return Eventually([&] {
      UploadAsyncTextures();
      return RequestTexture(path) != FallbackTexture();
    });
  }

  ScratchDir scratch;
};

TEST_F(FullscreenThreadTest, APathRequestedTwiceIsLoadedOnceAndReplacesThePlaceholder)
{
  const std::string path = Png("cover.png", 29, 17);
  EXPECT_EQ(RequestTexture(path), FallbackTexture());
  EXPECT_EQ(RequestTexture(path), FallbackTexture());
  ASSERT_TRUE(WaitForLoad(path));
  // The loader works in request order: once a later request is in, a second load of the first
  // path would have been uploaded too.
  const std::string sentinel = Png("sentinel.png", 5, 3);
  RequestTexture(sentinel);
  ASSERT_TRUE(WaitForLoad(sentinel));
  EXPECT_EQ(CreationsOfSize(29, 17), 1u);
  EXPECT_EQ(RequestTexture(path)->GetWidth(), 29);

  const TextureHandle svg = RequestSvgTextureAtSize(path + ".svg", ImVec2(20, 20), 0);
  EXPECT_EQ(svg, FallbackTexture()) << "an unreadable SVG keeps the placeholder";
}

TEST_F(FullscreenThreadTest, ShutdownWithLoadsQueuedJoinsAndLeavesNoResult)
{
  std::vector<std::string> paths;
  for (int i = 0; i < 24; i++)
    paths.push_back(Png(fmt::format("queued{}.png", i).c_str(), 31, 7));
  for (const std::string& path : paths)
    RequestTexture(path);
  Shutdown(false);
  UploadAsyncTextures();
  ReleasePendingTextures();
  const size_t creations = CreationsOfSize(31, 7);
  EXPECT_TRUE(Initialize("fullscreenui/placeholder.png"));
  UploadAsyncTextures();
  EXPECT_EQ(CreationsOfSize(31, 7), creations) << "no result survived the shutdown";
}

TEST_F(FullscreenThreadTest, AnInvalidatedTextureGoesBackToThePoolOnlyAfterPresent)
{
  const std::string path = Png("drawn.png", 13, 11);
  GSTexture* raw = nullptr;
  ImGuiFullscreen::UploadAsyncTextures();
  BeginLayout();
  {
    const TextureHandle texture = GetCachedTexture(path);
    raw = texture.get();
    ImGui::GetForegroundDrawList()->AddImage(TextureRef(texture), ImVec2(0, 0), ImVec2(13, 11));
  }
  EXPECT_TRUE(InvalidateCachedTexture(path));
  EndLayout();
  ImGui::Render();
  device.UpdateImGuiTextures();
  EXPECT_FALSE(device.ListsInPool(raw)) << "the frame being presented still draws it";
  ImGuiManager::BeginUiFrame();
  EXPECT_TRUE(device.ListsInPool(raw));
}

AssertionChoice IgnoreAssertion(const char*)
{
  return AssertionChoice::Ignore;
}

TEST_F(FullscreenThreadTest, ProgressDialogsFromFourThreadsShowOnlyTheOldest)
{
  StartProgressDialog("first", "Scanning", 0, 10, 1);
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; t++)
  {
    workers.emplace_back([t, &done] {
      const std::string id = fmt::format("worker{}", t);
      StartProgressDialog(id, "Working", 0, 100, 0);
      for (int i = 1; i <= 100; i++)
        UpdateProgressDialog(id, fmt::format("Step {}", i), 0, 100, i);
      CloseProgressDialog(id);
      done++;
    });
  }
  const std::string shown = fmt::format("##progress_dialog_{}", ProgressDialogId("first"));
  while (done.load() < 4)
  {
    RunFrame();
    for (const auto& [owner, vertices] : drawn)
    {
      if (owner.rfind("##progress_dialog_", 0) == 0)
      {
        EXPECT_EQ(owner, shown);
      }
    }
  }
  for (std::thread& worker : workers)
    worker.join();
  // An auto-sized pop-up is measured, not drawn, in the frame it first appears.
  RunFrame();
  RunFrame();
  EXPECT_TRUE(drawn.count(shown));
  EXPECT_EQ(ProgressDialogIds(), std::vector<uint64_t>{ProgressDialogId("first")});

  const AssertionPolicy previous = SetAssertionPolicy(IgnoreAssertion);
  UpdateProgressDialog("unknown", "x", 0, 1, 1);
  CloseProgressDialog("unknown");
  SetAssertionPolicy(previous);
  EXPECT_EQ(ProgressDialogIds(), std::vector<uint64_t>{ProgressDialogId("first")});
  CloseProgressDialog("first");
  EXPECT_TRUE(ProgressDialogIds().empty());
}

} // namespace
