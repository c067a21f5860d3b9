/* What the C hosts of the bridge share: the exports and checks of BridgeHostApi.h, the host's own
 * X server and window, and good records to start from. */
#ifndef VEMUX_TESTS_BRIDGE_BRIDGEHOST_H
#define VEMUX_TESTS_BRIDGE_BRIDGEHOST_H

#include <X11/Xlib.h>
#include <stddef.h>
#include <stdint.h>

#include "tests/bridge/BridgeHostApi.h"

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
