// Which GS renderer a create asks for.
#pragma once

#include <cstdint>

// GS renderer types as GSRendererType numbers them.
inline constexpr uint32_t kGSTypeD3D11 = 3;
inline constexpr uint32_t kGSTypeSoftware = 13;
inline constexpr uint32_t kGSTypeVulkan = 14;
inline constexpr uint32_t kGSTypeMetal = 17;

struct BridgeRendererChoice
{
  uint32_t gs_type;       // GS renderer type: 3 Direct3D 11, 13 software, 14 Vulkan
  uint32_t kind;          // GSBridgeRendererKind written into the capabilities
  uint32_t render_modes;  // mask of the GSBridgeRenderMode values the renderer supports
  const char* word;       // the renderer's name in messages: "software", "vulkan", ...
  const char* display_name;  // "VEMUX Software", ...
};

// Resolves the `renderer_kind` of the configuration; kind 0 reads ZELT_VEMUX_GS_RENDERER.
// Fails with the caller's error buffer filled.
bool ResolveBridgeRenderer(uint32_t requested_kind, BridgeRendererChoice* choice, char* err, uint32_t err_size);
