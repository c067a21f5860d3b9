/* The bridge's exports as a C host calls them through dlsym, and the checks the hosts count
 * failures with. C11, no window system. */
#ifndef VEMUX_TESTS_BRIDGE_BRIDGE_HOST_API_H
#define VEMUX_TESTS_BRIDGE_BRIDGE_HOST_API_H

#include <stddef.h>
#include <stdint.h>

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

typedef uint32_t (*VersionFn)(void);
typedef void (*OwnerThreadInitFn)(void);
typedef GSBridge* (*CreateFn)(const GSBridgeConfig*, GSBridgeCaps*, char*, uint32_t);
typedef void (*DestroyFn)(GSBridge*);
typedef int (*SubmitFn)(GSBridge*, uint32_t, const void*, uint32_t, char*, uint32_t);
typedef int (*BridgeOnlyFn)(GSBridge*, char*, uint32_t);
typedef int (*ReadbackFn)(GSBridge*, uint64_t*, uint64_t*, char*, uint32_t);
typedef int (*ReadLocalMemoryFn)(GSBridge*, void*, uint32_t, uint64_t, uint64_t, uint64_t, char*, uint32_t);
typedef int (*SnapshotLocalMemoryFn)(GSBridge*, void*, uint32_t, char*, uint32_t);
typedef int (*RestoreLocalMemoryFn)(GSBridge*, const void*, uint32_t, char*, uint32_t);
typedef void (*SetOverlayFn)(GSBridgeOverlayCallback, void*);
typedef int (*VsyncFn)(GSBridge*, const GSBridgeFieldRegs*, uint64_t, uint32_t, char*, uint32_t);
typedef int (*ResizeFn)(GSBridge*, uint32_t, uint32_t, float, char*, uint32_t);
typedef int (*SnapshotFn)(GSBridge*, GSBridgeFrame*, char*, uint32_t);
typedef int (*CaptureFn)(GSBridge*, const GSBridgeCaptureRequest*, GSBridgeCaptureResult*, char*, uint32_t);
typedef int (*GetStatsFn)(GSBridge*, GSBridgeStats*, char*, uint32_t);
typedef int (*PrepareOwnerSurfaceFn)(GSBridgeSurface*, char*, uint32_t);
typedef void (*OwnerCommandFn)(GSBridgeOwnerCommand, void*);
typedef int (*PumpFn)(void);

struct BridgeApi
{
  VersionFn version;
  OwnerThreadInitFn owner_thread_init;
  CreateFn create;
  DestroyFn destroy;
  SubmitFn submit;
  BridgeOnlyFn update_options;
  BridgeOnlyFn reset_gs;
  ReadbackFn readback;
  ReadLocalMemoryFn read_local_memory;
  SnapshotLocalMemoryFn snapshot_local_memory;
  RestoreLocalMemoryFn restore_local_memory;
  SetOverlayFn set_overlay;
  VsyncFn vsync;
  ResizeFn resize;
  SnapshotFn snapshot;
  CaptureFn capture;
  GetStatsFn get_stats;
  PrepareOwnerSurfaceFn prepare_owner_surface;
  OwnerCommandFn owner_command;
  PumpFn pump_main_thread;
  const uint32_t* nv_optimus;
  const uint32_t* amd_power_xpress;
  /* The data words of the machine's memory blocks, each a pointer. */
  void* const* ee_mem;
  void* const* iop_mem;
  void* const* vu_mem;
};
extern struct BridgeApi api;

/* Loads the library and finds every export; 0 when something is missing. */
int load_library(const char* path);

/* A bridge on the software renderer with `sw_threads` extra rasterizer threads; snapshot sizes 0
 * take pictures at the renderer's size. Null (with the reason on standard error) when create
 * fails. */
GSBridge* create_software_bridge(uint32_t snapshot_width, uint32_t snapshot_height, uint32_t sw_threads);

extern int g_failures;
void expect(int ok, const char* format, ...) __attribute__((format(printf, 2, 3)));
/* A failed call returns 0 (or null) and leaves exactly `message` in the error buffer. */
void expect_failure(const char* what, int succeeded, const char* err, const char* message);

#endif
