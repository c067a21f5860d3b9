#pragma once

#include "vemux/Config/Config.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Error;
class GSDevice;
struct GSAdapterEntry;
struct GSFreezeData;
struct GSPrivilegedRegs;
enum class GSVSyncMode : uint8_t;
enum class RenderAPI : uint8_t;

// The GS entry layer: the one door through which everything outside the graphics code opens,
// feeds, reconfigures and closes the GS. The GS is the active device (g_active_gs_device) and
// the active renderer (g_active_gs_renderer, which is also the GS state), with the GS's own copy
// of the graphics options (g_gs_active_options) and the active renderer type. The process has
// one GS. Every function runs on the thread that owns the GS; nothing here takes a lock.

// -- Opening, closing and reconfiguring. --

// Copies the options in and creates the device, then the renderer (an automatic type becomes
// the preferred hardware renderer). False, with nothing left open and the reason reported, when
// either cannot be created or a GS is already open.
bool GSopen(const VemuxConfig::GraphicsOptions& options, GSRendererType renderer, GSPrivilegedRegs* regs,
            GSVSyncMode vsync_mode, bool allow_present_throttle, Error* error = nullptr);
// Destroys the renderer, then the device.
void GSTearDown();
// Re-creates the device and/or the renderer, keeping the GS state (a new renderer gets the
// state of the old one). A device that cannot be created falls back to previous_options when
// given; a renderer that cannot be created is replaced by one of the previous type again.
bool GSreopen(bool recreate_device, bool recreate_renderer, GSRendererType new_renderer,
              const VemuxConfig::GraphicsOptions* previous_options);
// Takes new options: reopens when the device or renderer must change, otherwise applies them in
// place. Before the GS opens it only stores them.
void GSUpdateConfig(const VemuxConfig::GraphicsOptions& new_options);
// Switches between the software renderer and the configured hardware one.
void GSSetSoftwareRendering(bool software, GSInterlaceMode interlace);
// Keeps "upscale_multiplier" within what the device can render.
void GSClampUpscale();
// Creates and opens the device of a renderer type; the previous device is destroyed. On failure
// the device is torn down (the UI state cleared when asked) and no device is active.
bool GSCreateDevice(GSRendererType renderer, bool clear_state_on_fail, GSVSyncMode vsync_mode,
                    bool allow_present_throttle, Error* error = nullptr);
// Creates the renderer of a type over the privileged registers; the previous renderer is
// destroyed first. False, with the renderer type unchanged, for a type this build cannot make.
bool GSCreateRenderer(GSRendererType renderer, GSPrivilegedRegs* regs, Error* error = nullptr);
// How the device of a rendering interface is made, unopened; null with the reason when this
// system has none. Replaces the maker of `api` and returns the previous one.
using GSDeviceMaker = std::unique_ptr<GSDevice> (*)(Error* error);
GSDeviceMaker GSSetDeviceMaker(RenderAPI api, GSDeviceMaker maker);

// -- Feeding and reading the GS. --

void GSTransferGif(const uint8_t* data, uint32_t quadwords);
// The end of a field: the display circuits from the registers, the queued draws, then the
// renderer's end of field.
void GSvsync(uint32_t field, bool registers_written);
void GSResetState(bool hardware_reset);
// Path mask: 1 PATH1, 2 PATH2, 4 PATH3.
void GSResetGifPaths(uint32_t mask);
void GSStartAndReadFifo(uint64_t* destination, uint32_t quadwords);
void GSReadLocalMemoryNow(uint64_t* destination, uint32_t quadwords, uint64_t bitbltbuf, uint64_t trxpos,
                          uint64_t trxreg);
// The pending local-to-host transfer, when the registers match it; false without a GS or a
// destination.
bool GSReadLocalTransfer(void* destination, uint32_t size, uint64_t bitbltbuf, uint64_t trxpos, uint64_t trxreg);
// The whole 4 MiB local memory out and in; false, touching nothing, for another size, a null
// buffer or a closed GS.
bool GSCopyLocalMemoryOut(void* destination, size_t size);
bool GSCopyLocalMemoryIn(const void* source, size_t size);
// Mode 1 saves the state into the freeze data, mode 2 stores its size, any other mode loads it.
// 0 on success.
int32_t GSSaveOrLoadState(int32_t mode, GSFreezeData* data);
bool GSCaptureFrameToMemory(uint32_t width, uint32_t height, bool apply_aspect, bool crop_borders,
                            uint32_t* out_width, uint32_t* out_height, std::vector<uint32_t>* pixels);
void GSRequestScreenshot(std::string_view path, int32_t gs_dump_frames);
void GSStopVideoCapture();
void GSNotifyGameChanged();
void GSInternalResolution(int32_t* width, int32_t* height);

// -- Presentation and device queries. --

void GSRedisplayCurrentFrame();
void GSPacePresentation();
bool GSHasOutputWindow();
void GSResizeOutputWindow(uint32_t width, uint32_t height, float scale);
void GSRecreateOutputWindow();
void GSApplyVSyncMode(GSVSyncMode mode, bool allow_present_throttle);
std::optional<float> GSHostRefreshRate();
std::vector<GSAdapterEntry> GSListAdapters(GSRendererType renderer);
