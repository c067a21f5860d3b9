// Starting, resetting, stopping and altering the machine from the full-screen interface, and the
// host's window actions. Every action that touches the machine or the host window is posted to the
// CPU thread; results come back as GS-thread calls. GS thread unless a function says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Error;
struct VMBootParameters;
enum class VMBootResult : int;

namespace FullscreenUI {

// CPU thread: boots; on failure reports "Startup Error" and, with `return_to_landing`, goes back
// to the landing window.
void DoVMInitialize(const VMBootParameters& params, bool return_to_landing);
void DoStartPath(const std::string& path, std::optional<int32_t> state_index = std::nullopt,
                 std::optional<bool> fast_boot = std::nullopt);
void DoStartFile();
// CPU thread: boots the BIOS alone unless a machine is live.
void DoStartBIOS();
void DoStartDisc(const std::string& drive);
void DoStartDisc();
void ConfirmIfMemoryCardBusy(std::function<void(bool)> callback);
void RequestShutdown(bool save_state);
void DoShutdown(bool save_state);
void RequestReset();
void DoReset();
void RequestChangeDisc();
void DoChangeDiscFromFile();
void DoToggleFrameLimit();
void DoToggleSoftwareRenderer();
void DoRequestExit();
void DoDesktopMode();
void DoToggleFullscreen();

std::vector<std::string> GetOpenFileFilters();
std::vector<std::string> GetDiscImageFilters();
std::vector<std::string> GetAudioFileFilters();
std::vector<std::string> GetImageFileFilters();

namespace Internal {

// The VM manager's asynchronous boot, which DoVMInitialize calls.
using VMInitializeFunction = void (*)(const VMBootParameters& params,
                                      std::function<void(std::string, std::function<void()>)> confirm,
                                      std::function<void(VMBootResult, const Error&)> done);
// Replaces that boot so tests see the requests it receives; null restores the VM manager's. Set it
// before posting the requests.
void SetVMInitializeForTests(VMInitializeFunction initialize);

} // namespace Internal

} // namespace FullscreenUI
