#include "MachineWindow.h"

#include "ExitSignals.h"
#include "WindowFrames.h"
#include "WindowFullscreen.h"
#include "WindowHostOperations.h"
#include "WindowInput.h"
#include "WindowInterfaceSettings.h"
#include "WindowKeyNames.h"
#include "WindowPads.h"
#include "WindowProbe.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "common/Image.h"
#include "platform/x11/HostWindow.h"
#include "vemux-gsrunner/DirectSurface.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIHotkeys.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/Input/InputBindingTypes.h"
#include "vemux/Input/InputDeviceNotices.h"
#include "vemux/VM/VMGsThreadLinks.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManager.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::mutex s_exit_mutex;
std::condition_variable s_exit_changed;
bool s_exit_requested = false;
// Machines started so far, and how many of them `started` lines have waited for.
uint32_t s_vm_starts = 0;
uint32_t s_starts_awaited = 0;

void RequestExit()
{
  std::lock_guard lock(s_exit_mutex);
  s_exit_requested = true;
  s_exit_changed.notify_all();
}

bool ExitRequested()
{
  std::lock_guard lock(s_exit_mutex);
  return s_exit_requested;
}

void CountVMStart()
{
  std::lock_guard lock(s_exit_mutex);
  s_vm_starts++;
  s_exit_changed.notify_all();
}

// Waits for the next machine start the script has not waited for yet, or for the exit; false when
// neither comes within the time a loaded machine needs for a boot.
bool WaitForVMStart()
{
  std::unique_lock lock(s_exit_mutex);
  const uint32_t wanted = ++s_starts_awaited;
  return s_exit_changed.wait_for(lock, std::chrono::minutes(2),
                                 [wanted] { return s_exit_requested || s_vm_starts >= wanted; });
}

class WindowLifecycleLinks final : public VMLifecycleLinks
{
public:
  WindowLifecycleLinks(std::function<void()> on_vm_started, std::function<void()> on_state_loaded)
    : m_on_vm_started(std::move(on_vm_started)), m_on_state_loaded(std::move(on_state_loaded))
  {
  }

  // The live input, whose pointer follows the settings; null while there is none.
  void SetInput(WindowInput* input) { m_input.store(input); }

  void OnVMStarted() override
  {
    if (m_on_vm_started)
      m_on_vm_started();
    VMLifecycleLinks::OnVMStarted();
    ApplyGameStartSettings();
    CountVMStart();
  }

  void CheckForConfigChanges(const VemuxConfig& previous) override
  {
    VMLifecycleLinks::CheckForConfigChanges(previous);
    if (WindowInput* input = m_input.load())
      input->RefreshCursor();
  }

  bool LoadStateFile(const std::string& path, Error* error) override
  {
    const bool loaded = VMLifecycleLinks::LoadStateFile(path, error);
    if (loaded && m_on_state_loaded)
      m_on_state_loaded();
    return loaded;
  }

private:
  std::function<void()> m_on_vm_started;
  std::function<void()> m_on_state_loaded;
  std::atomic<WindowInput*> m_input{nullptr};
};

// Input and interface calls reach the GS thread from the CPU thread, the only producer of the GS
// thread's queue. False once the CPU-thread loop has ended.
bool OnCpuThread(std::function<void()> work)
{
  return VMManager::PostToCpuThread(std::move(work), true);
}

// Runs `work` on the GS thread and waits for it.
void OnGsThread(const std::function<void()>& work)
{
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  if (!OnCpuThread([&] {
        MTGS::QueueGSThreadCall([&] {
          work();
          done.set_value();
        });
      }))
    return;
  finished.wait();
}

int FrameCount()
{
  int frames = 0;
  OnGsThread([&frames] { frames = HookedFrameNumber(); });
  return frames;
}

// Reads the frame number once a frame; the limit keeps the wait going over a context without the
// hook yet and notices the exit.
void WaitFrames(uint32_t count)
{
  const int until = FrameCount() + static_cast<int>(count);
  for (;;)
  {
    const uint64_t seen = FramesBegun();
    if (FrameCount() >= until || ExitRequested())
      return;
    WaitForFrameAfter(seen, std::chrono::milliseconds(100));
  }
}

void CallAction(const UiCommand& command)
{
  const UiAction& action = UiScriptActions()[static_cast<size_t>(command.code)];
  auto run = [run = action.run, arguments = command.arguments] { run(arguments); };
  if (action.cpu_thread)
    OnCpuThread(run);
  else
    OnCpuThread([run] { MTGS::QueueGSThreadCall(run); });
}

// The window's pixels at its present size, as the X server keeps a 24-bit window: 32 bits a pixel,
// blue in the low byte. The PNG file is compressed at level 1: the checks read it back at once, and
// compressing harder took longer than the larger file saves.
bool WriteShot(Display* display, Window window, const std::string& path)
{
  XSync(display, False);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes))
    return false;
  const auto width = static_cast<uint32_t>(attributes.width);
  const auto height = static_cast<uint32_t>(attributes.height);
  XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image)
    return false;
  const bool rgb = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                   image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
  std::vector<uint32_t> pixels(rgb ? static_cast<size_t>(width) * height : 0);
  for (uint32_t y = 0; rgb && y < height; ++y)
  {
    const auto* row = reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
    uint32_t* out = &pixels[static_cast<size_t>(y) * width];
    for (uint32_t x = 0; x < width; ++x)
      out[x] = ((row[x] >> 16) & 0xFF) | (row[x] & 0xFF00) | ((row[x] & 0xFF) << 16) | 0xFF000000u;
  }
  XDestroyImage(image);
  return rgb && RGBA8Image(width, height, std::move(pixels)).SaveFile(path.c_str(), 10);
}

// Waits for the test's go-ahead on standard input, then for the live input it sent meanwhile.
void SyncWithInput(WindowInput& input)
{
  std::printf("Sync: waiting for input\n");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  input.Sync();
}

// One script line; false when it ends the run.
bool RunCommand(const UiCommand& command, Display* display, Window window, WindowInput& input, WindowPads& pads)
{
  switch (command.kind)
  {
    case UiCommand::Kind::Frames:
      WaitFrames(command.count);
      return true;
    case UiCommand::Kind::Started:
      if (!WaitForVMStart())
        std::fprintf(stderr, "line %d: no machine started\n", command.line);
      return true;
    case UiCommand::Kind::Key:
      OnCpuThread([key = static_cast<ImGuiKey>(command.code)] {
        MTGS::QueueGSThreadCall([key] {
          // ImGui's input queue spreads the press and the release over two frames.
          ImGui::GetIO().AddKeyEvent(key, true);
          ImGui::GetIO().AddKeyEvent(key, false);
        });
      });
      return true;
    case UiCommand::Kind::Pad:
      OnCpuThread([binding = static_cast<GenericInputBinding>(command.code)] {
        ImGuiManager::ProcessGenericInputEvent(binding, InputLayout::Unknown, 1.0f, 0);
        ImGuiManager::ProcessGenericInputEvent(binding, InputLayout::Unknown, 0.0f, 0);
      });
      return true;
    case UiCommand::Kind::Text:
      OnCpuThread([text = command.file] { MTGS::QueueGSThreadCall([text] { ImGuiManager::AddTextInput(text.c_str()); }); });
      return true;
    case UiCommand::Kind::Click:
      // As the window's own left button does.
      MoveWindowPointer(command.x, command.y);
      SendWindowInput(InputBindingKey::Make(1, 0, 0), 1.0f);
      SendWindowInput(InputBindingKey::Make(1, 0, 0), 0.0f);
      return true;
    case UiCommand::Kind::Call:
      CallAction(command);
      return true;
    case UiCommand::Kind::Shot:
      if (!WriteShot(display, window, command.file))
        std::fprintf(stderr, "line %d: cannot write the window's picture to %s\n", command.line, command.file.c_str());
      return true;
    case UiCommand::Kind::Fullscreen:
      if (!AwaitWindowFullscreen(command.count != 0, 10000))
        std::fprintf(stderr, "line %d: the window manager did not change the window's full screen\n", command.line);
      std::printf("Full screen: %s\n", Host::IsFullscreen() ? "yes" : "no");
      std::fflush(stdout);
      return true;
    case UiCommand::Kind::Sync:
      SyncWithInput(input);
      return true;
    case UiCommand::Kind::Hotkey:
      PressHotkey(command.file, static_cast<int32_t>(command.count));
      return true;
    case UiCommand::Kind::VirtualPad:
      pads.RunCommand(command);
      return true;
    case UiCommand::Kind::State:
      std::printf("%s\n%s\n", DescribeWindowState().c_str(), DescribeWindowFocus().c_str());
      std::fflush(stdout);
      return true;
    case UiCommand::Kind::Exit:
      return false;
  }
  return true;
}

// Presents into the window at that size, with the refresh rate of the display that shows it when
// the X server reports one (the speed limiter's sync to the host's refresh rate reads it).
bool RegisterWindow(Display* display, Window window, uint32_t width, uint32_t height, char* error,
                    uint32_t error_size)
{
  if (!RegisterDirectSurface(GSBridgeSurfaceKind_NativeWindow, 0, reinterpret_cast<void*>(window), display, width,
                             height, 1.0f, error, error_size))
    return false;
  SetDirectSurfaceRefreshRate(static_cast<float>(x11::hostWindowRefreshRate(display, window)));
  return true;
}

} // namespace

bool ParseWindowSize(const std::string& text, MachineWindowOptions* options)
{
  unsigned width = 0, height = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%ux%u%c", &width, &height, &end) != 2 || width == 0 || height == 0 ||
      width > 16384 || height > 16384)
    return false;
  options->width = width;
  options->height = height;
  return true;
}

int RunMachineWindow(const MachineWindowOptions& options)
{
  // The window host's console is often a log file (the interface script's interface.log).
  Logger::SetConsoleColourOnTerminalsOnly(true);
  WatchExitSignals(RequestExit);
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  if (!display)
  {
    std::fprintf(stderr, "cannot open the X display '%s'\n", XDisplayName(nullptr));
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, options.width, options.height,
                                            0, BlackPixel(display, screen), BlackPixel(display, screen));
  XStoreName(display, window, "BootMachine");
  SelectWindowInput(display, window);
  XMapWindow(display, window);
  XEvent event;
  do
    XWindowEvent(display, window, StructureNotifyMask, &event);
  while (event.type != MapNotify);
  std::printf("Window: 0x%lx\n", static_cast<unsigned long>(window));
  std::fflush(stdout);
  OpenWindowFullscreen(window);

  char error[256] = {};
  if (!RegisterWindow(display, window, options.width, options.height, error, sizeof(error)))
  {
    std::fprintf(stderr, "cannot present into the window: %s\n", error);
    CloseWindowFullscreen();
    XCloseDisplay(display);
    return 1;
  }

  Host::HostOperations operations;
  operations.request_exit_application = [](bool) { RequestExit(); };
  AddWindowHostOperations(&operations);
  Host::SetHostOperations(operations);
  static WindowLifecycleLinks lifecycle_links(options.on_vm_started, options.on_state_loaded);
  VMManager::Internal::SetLifecycleLinks(&lifecycle_links);
  InstallWindowKeyNames();
  FullscreenUI::InstallHotkeyHandlers();
  FullscreenUI::InstallEntryPoints();
  ImGuiManager::EnableFullscreenUI();

  // Closing the window ends the run as a signal and the interface's exit do; the display follows
  // the window's size.
  WindowInputHandlers input_handlers;
  input_handlers.close = RequestExit;
  input_handlers.resize = [display, window](uint32_t width, uint32_t height) {
    char resize_error[256] = {};
    RegisterWindow(display, window, width, height, resize_error, sizeof(resize_error));
    OnCpuThread([width, height] { MTGS::ResizeDisplayWindow(width, height, 1.0f); });
  };
  // The Interface page's desktop settings act on the CPU thread, in the order the events came.
  input_handlers.focus = [](bool focused) {
    VMManager::PostToCpuThread([focused] { ApplyFocusChange(focused); }, false);
  };
  input_handlers.double_click = [] { VMManager::PostToCpuThread(ApplyDoubleClick, false); };
  input_handlers.hide_cursor_in_fullscreen = CursorHiddenInFullscreen;
  InputManager::SetDeviceRemovedListener(ApplyDeviceRemoved);
  auto input = std::make_unique<WindowInput>(display, window, options.width, options.height, std::move(input_handlers));
  lifecycle_links.SetInput(input.get());

  vmInstallGsThreadLinks();
  MTGS::SetPresentWhileIdle(true);
  int status = 0;
  if (!MTGS::StartThread())
  {
    std::fprintf(stderr, "cannot open the GS on the window\n");
    status = 1;
  }

  std::thread cpu_thread;
  if (status == 0)
  {
    std::promise<void> queue_open;
    cpu_thread = std::thread([&options, &queue_open] {
      VMManager::Internal::OpenCpuThreadQueue();
      queue_open.set_value();
      if (!options.boot_path.empty())
      {
        VMBootParameters params;
        params.source_path = options.boot_path;
        FullscreenUI::DoVMInitialize(params, false);
      }
      VMManager::RunCpuThreadLoop();
    });
    queue_open.get_future().wait();
    auto pads = std::make_unique<WindowPads>([] { lifecycle_links.PollInputSources(); });

    bool ended = false;
    for (const UiCommand& command : options.script)
    {
      if (ExitRequested() || !RunCommand(command, display, window, *input, *pads))
      {
        ended = true;
        break;
      }
    }
    if (!ended)
    {
      std::unique_lock lock(s_exit_mutex);
      s_exit_changed.wait(lock, [] { return s_exit_requested; });
    }

    int32_t main_window = 0;
    OnGsThread([&main_window] { main_window = FullscreenUI::Internal::State().main_window; });
    std::printf("Main window: %d\n", main_window);
    std::fflush(stdout);
    // Leaving the window powers a live machine down as a front end's exit does: with its resume
    // state when "Save State On Shutdown" is on.
    OnCpuThread([] { VMManager::RequestShutdown(g_emulator_config.SaveStateOnShutdown); });
    pads.reset();
    VMManager::StopCpuThreadLoop();
    cpu_thread.join();
  }

  lifecycle_links.SetInput(nullptr);
  input.reset();
  InputManager::SetDeviceRemovedListener({});
  MTGS::CloseGSThread();
  UnregisterDirectSurface();
  Host::SetHostOperations({});
  CloseWindowFullscreen();
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return status;
}
