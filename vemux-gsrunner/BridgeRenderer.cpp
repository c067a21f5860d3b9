#include "vemux-gsrunner/BridgeRenderer.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "vemux-gsrunner/BridgeError.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

namespace {

constexpr uint32_t kFieldOnly = 1u << GSBridgeRenderMode_Field;
constexpr uint32_t kFieldAndFull = kFieldOnly | (1u << GSBridgeRenderMode_Full);

constexpr BridgeRendererChoice kSoftware{kGSTypeSoftware, GSBridgeRendererKind_Software, kFieldOnly,
                                         "software", "VEMUX Software"};
constexpr BridgeRendererChoice kAuto{kGSTypeVulkan, GSBridgeRendererKind_Auto, kFieldAndFull, "auto",
                                     "VEMUX Auto"};
constexpr BridgeRendererChoice kVulkan{kGSTypeVulkan, GSBridgeRendererKind_Vulkan, kFieldAndFull,
                                       "vulkan", "VEMUX Vulkan"};
constexpr BridgeRendererChoice kD3D11{kGSTypeD3D11, GSBridgeRendererKind_D3D11, kFieldAndFull,
                                      "d3d11", "VEMUX Direct3D 11"};

// The environment names the renderer by its word; "auto" always means Vulkan, without probing.
bool ResolveFromEnvironment(BridgeRendererChoice* choice, char* err, uint32_t err_size)
{
  const char* value = std::getenv("ZELT_VEMUX_GS_RENDERER");
  if (!value || !*value)
  {
    *choice = kSoftware;
    return true;
  }
  for (const BridgeRendererChoice* candidate : {&kSoftware, &kAuto, &kVulkan, &kD3D11})
  {
    if (std::strcmp(value, candidate->word) == 0)
    {
      *choice = *candidate;
      return true;
    }
  }
  if (std::strcmp(value, "metal") == 0)
    FormatBridgeError(err, err_size, "ZELT_VEMUX_GS_RENDERER=metal is only available on macOS");
  else
    FormatBridgeError(err, err_size,
                      "invalid ZELT_VEMUX_GS_RENDERER='%s' (expected software, metal, vulkan, d3d11, or auto)", value);
  return false;
}

}  // namespace

bool ResolveBridgeRenderer(uint32_t requested_kind, BridgeRendererChoice* choice, char* err, uint32_t err_size)
{
  switch (requested_kind)
  {
    case GSBridgeRendererKind_FromEnvironment:
      return ResolveFromEnvironment(choice, err, err_size);
    case GSBridgeRendererKind_Software:
      *choice = kSoftware;
      return true;
    case GSBridgeRendererKind_Metal:
      FormatBridgeError(err, err_size, "Metal renderer requested through the bridge ABI on a non-macOS host");
      return false;
    case GSBridgeRendererKind_Auto:
      *choice = kAuto;
      return true;
    case GSBridgeRendererKind_Vulkan:
      *choice = kVulkan;
      return true;
    case GSBridgeRendererKind_D3D11:
      *choice = kD3D11;
      return true;
    default:
      FormatBridgeError(err, err_size, "invalid renderer kind value %u", requested_kind);
      return false;
  }
}
