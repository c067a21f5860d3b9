/* The bridge's exports as a C host calls them, and the failure-counting checks. */
#define _POSIX_C_SOURCE 200809L

#include "tests/bridge/BridgeHostApi.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tests/bridge/BridgeHostSetUp.h"

/* The header's declarations must have exactly the types this host calls through. The operand of
 * _Generic is not evaluated, so nothing here refers to the library at link time. */
#define SAME_TYPE(fn, type) _Static_assert(_Generic(&fn, type: 1, default: 0), #fn " is declared as " #type)
SAME_TYPE(zelt_vemux_gs_bridge_version, VersionFn);
SAME_TYPE(zelt_vemux_gs_bridge_owner_thread_init, OwnerThreadInitFn);
SAME_TYPE(zelt_vemux_gs_bridge_create, CreateFn);
SAME_TYPE(zelt_vemux_gs_bridge_destroy, DestroyFn);
SAME_TYPE(zelt_vemux_gs_bridge_submit, SubmitFn);
SAME_TYPE(zelt_vemux_gs_bridge_update_options, BridgeOnlyFn);
SAME_TYPE(zelt_vemux_gs_bridge_reset_gs, BridgeOnlyFn);
SAME_TYPE(zelt_vemux_gs_bridge_readback, ReadbackFn);
SAME_TYPE(zelt_vemux_gs_bridge_read_local_memory, ReadLocalMemoryFn);
SAME_TYPE(zelt_vemux_gs_bridge_snapshot_local_memory, SnapshotLocalMemoryFn);
SAME_TYPE(zelt_vemux_gs_bridge_restore_local_memory, RestoreLocalMemoryFn);
SAME_TYPE(zelt_vemux_gs_bridge_set_overlay, SetOverlayFn);
SAME_TYPE(zelt_vemux_gs_bridge_vsync, VsyncFn);
SAME_TYPE(zelt_vemux_gs_bridge_resize, ResizeFn);
SAME_TYPE(zelt_vemux_gs_bridge_snapshot, SnapshotFn);
SAME_TYPE(zelt_vemux_gs_bridge_capture, CaptureFn);
SAME_TYPE(zelt_vemux_gs_bridge_get_stats, GetStatsFn);
SAME_TYPE(zelt_vemux_gs_bridge_prepare_owner_surface, PrepareOwnerSurfaceFn);
SAME_TYPE(zelt_vemux_gs_bridge_owner_command, OwnerCommandFn);
SAME_TYPE(zelt_vemux_gs_bridge_pump_main_thread, PumpFn);

struct BridgeApi api;
int g_failures;

void expect(int ok, const char* format, ...)
{
  if (ok)
    return;
  va_list args;
  va_start(args, format);
  fputs("FAILED: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  g_failures++;
}

void expect_failure(const char* what, int succeeded, const char* err, const char* message)
{
  expect(!succeeded, "%s: succeeded, expected \"%s\"", what, message);
  expect(strcmp(err, message) == 0, "%s: error \"%s\", expected \"%s\"", what, err, message);
}

int load_library(const char* path)
{
  const BridgeSymbol symbols[] = {
      {"zelt_vemux_gs_bridge_version", &api.version},
      {"zelt_vemux_gs_bridge_owner_thread_init", &api.owner_thread_init},
      {"zelt_vemux_gs_bridge_create", &api.create},
      {"zelt_vemux_gs_bridge_destroy", &api.destroy},
      {"zelt_vemux_gs_bridge_submit", &api.submit},
      {"zelt_vemux_gs_bridge_update_options", &api.update_options},
      {"zelt_vemux_gs_bridge_reset_gs", &api.reset_gs},
      {"zelt_vemux_gs_bridge_readback", &api.readback},
      {"zelt_vemux_gs_bridge_read_local_memory", &api.read_local_memory},
      {"zelt_vemux_gs_bridge_snapshot_local_memory", &api.snapshot_local_memory},
      {"zelt_vemux_gs_bridge_restore_local_memory", &api.restore_local_memory},
      {"zelt_vemux_gs_bridge_set_overlay", &api.set_overlay},
      {"zelt_vemux_gs_bridge_vsync", &api.vsync},
      {"zelt_vemux_gs_bridge_resize", &api.resize},
      {"zelt_vemux_gs_bridge_snapshot", &api.snapshot},
      {"zelt_vemux_gs_bridge_capture", &api.capture},
      {"zelt_vemux_gs_bridge_get_stats", &api.get_stats},
      {"zelt_vemux_gs_bridge_prepare_owner_surface", &api.prepare_owner_surface},
      {"zelt_vemux_gs_bridge_owner_command", &api.owner_command},
      {"zelt_vemux_gs_bridge_pump_main_thread", &api.pump_main_thread},
      {"NvOptimusEnablement", &api.nv_optimus},
      {"AmdPowerXpressRequestHighPerformance", &api.amd_power_xpress},
      {"EEmem", &api.ee_mem},
      {"IOPmem", &api.iop_mem},
      {"VUmem", &api.vu_mem},
  };
  return bridge_host_load(path, symbols, sizeof(symbols) / sizeof(symbols[0]));
}

GSBridge* create_software_bridge(uint32_t snapshot_width, uint32_t snapshot_height, uint32_t sw_threads)
{
  GSBridgeConfig config;
  memset(&config, 0, sizeof(config));
  config.size = sizeof(config);
  config.renderer_kind = GSBridgeRendererKind_Software;
  config.snapshot_width = snapshot_width;
  config.snapshot_height = snapshot_height;
  config.sw_threads = sw_threads;
  GSBridgeCaps caps;
  memset(&caps, 0, sizeof(caps));
  caps.size = sizeof(caps);
  char err[256] = "";
  GSBridge* bridge = api.create(&config, &caps, err, sizeof(err));
  if (!bridge)
    fprintf(stderr, "create failed: %s\n", err);
  return bridge;
}
