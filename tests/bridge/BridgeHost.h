/* What the C hosts of the bridge share: the exports as the host calls them through dlsym, checks
 * that count failures, the host's own X server and window, and good records to start from. */
#ifndef VEMUX_TESTS_BRIDGE_BRIDGEHOST_H
#define VEMUX_TESTS_BRIDGE_BRIDGEHOST_H

#include <X11/Xlib.h>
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
};
extern struct BridgeApi api;

/* Loads the library and finds every export; 0 when something is missing. */
int load_library(const char* path);

extern int g_failures;
void expect(int ok, const char* format, ...) __attribute__((format(printf, 2, 3)));
/* A failed call returns 0 (or null) and leaves exactly `message` in the error buffer. */
void expect_failure(const char* what, int succeeded, const char* err, const char* message);

/* The host's own X server and window; start_x_server returns 0 when there is no X server to run. */
extern Display* g_display;
extern Window g_window;
int start_x_server(void);
void stop_x_server(void);

/* A surface of the host's window fit for direct presentation, and a configuration asking for a
 * renderer and nothing else. */
GSBridgeSurface good_surface(void);
GSBridgeConfig good_config(uint32_t renderer_kind);

/* Each bridge-taking call with otherwise good arguments, and the message that refuses a bridge the
 * library did not hand out. */
struct BridgeCall
{
  const char* name;
  int (*call)(GSBridge*, char*, uint32_t);
  const char* message;
};
extern const struct BridgeCall kBridgeCalls[];
extern const size_t kBridgeCallCount;

/* Checks the command line (the library's path) and makes a fresh home folder with a documents
 * folder, where the process set-up makes the emulator's folders; HOME and XDG_CONFIG_HOME name it,
 * lavapipe gets two threads and no renderer or isolation variable is left from outside. Returns the
 * home folder's path, or null when the host cannot run. */
const char* start_host(int argc, char** argv);
/* Sends the library's log to the file of this name in the home folder instead of the console, and
 * returns the file's path. */
const char* log_into_file(const char* name);
/* Stops the X server, removes the home folder and reports: the exit status of the host. */
int finish_host(const char* success);
/* The whole file, NUL-terminated, or null; free it. */
char* read_whole_file(const char* path, size_t* size);

#endif
