#pragma once

#include "LauncherTestSupport.h"
#include "platform/filepicker/FilePickerTest.h"
#include "platform/webview/WebViewTest.h"
#include "platform/win32/Win32Test.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace launcher_test {

// A launcher folder in a scratch directory, the launcher's state pointed at it, and the launcher
// window open with its page loaded in the scripted web view. Everything runs on the test thread,
// which pumps the window's messages.
class WindowedLauncher : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the window and loads the page, as windowed start-up does.
  void openWindow(const webview_test::Runtime& runtime = {});
  // Dispatches every message that is ready.
  void pump();
  // Pumps until the condition holds or the time runs out; returns the condition. The limit only
  // guards against a hang: a manual rendered under the sanitizers on a busy machine takes a minute.
  bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(180));
  // The page sends a message; it is handled before this returns.
  void send(const std::wstring& message);
  // The texts handed to the page since the last call.
  std::vector<std::wstring> takePosted();
  // Pumps until a handed text satisfies the condition; the texts up to it, in order.
  std::vector<std::wstring> postedUntil(const std::function<bool(const std::wstring&)>& last);

  TempDir dir;
  HWND window = nullptr;

private:
  std::size_t seen_ = 0;
};

}  // namespace launcher_test
