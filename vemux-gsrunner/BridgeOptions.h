// The GS options and full-frame hook values that create builds from defaults, the fixed per-game
// profile and the host's environment, and the subset update_options re-reads while the GS runs.
// All run on the GS owner thread; a refused value fills the error buffer.
#pragma once

#include <cstdint>

#include "vemux/Config/Config.h"

struct BridgeRendererChoice;
struct GSBridge;
struct GSBridgeSurface;

// The defaults with the resolved renderer, the per-game profile (hardware renderers only), the
// render-mode block (full mode sets the hooks and may refuse a value), interlacing and draw dumps.
bool BuildBridgeGSOptions(const BridgeRendererChoice& renderer, uint32_t render_mode, GSBridge& bridge,
                          VemuxConfig::GraphicsOptions* options, char* err, uint32_t err_size);

// With direct presentation: presentation vsync (switched on at the bridge's fast-forward field
// when one is set), and the adapter. Returns whether vsync was requested.
bool ReadPresentationOptions(GSBridge& bridge, VemuxConfig::GraphicsOptions* options);

// The display-sync kind of presentation vsync, and the refresh rate of the surface's monitor
// (`surface` null without direct presentation), with the vsync line when vsync was requested.
void ReadDisplaySync(GSBridge& bridge, bool vsync_requested, const GSBridgeSurface* surface);

// Aspect ratio, integer scaling, anisotropy, blending, dithering and texture filter, with direct
// presentation also FXAA and sharpening; then the aspect ratio goes into the configuration record.
bool ReadPictureOptions(bool direct, VemuxConfig::GraphicsOptions* options, char* err, uint32_t err_size);

// The live options again from the environment, applied to the open GS and copied into the
// configuration record. Never refuses a value.
void UpdateBridgeOptions(const GSBridge& bridge);
