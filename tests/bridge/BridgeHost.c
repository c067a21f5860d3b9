/* What the C hosts of the bridge share. */
#define _POSIX_C_SOURCE 200809L

#include "tests/bridge/BridgeHost.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* The host's own X server and window, as a game runner would have them. */
static pid_t g_x_server = -1;
Display* g_display;
Window g_window;

int start_x_server(void)
{
  if (access("/usr/bin/Xvfb", X_OK) != 0)
    return 0;
  int fds[2];
  if (pipe(fds) != 0)
    return 0;
  char fd_text[16];
  snprintf(fd_text, sizeof(fd_text), "%d", fds[1]);
  g_x_server = fork();
  if (g_x_server == 0)
  {
    close(fds[0]);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd_text, "-nolisten", "tcp", "-screen", "0", "640x480x24",
          (char*)NULL);
    _exit(127);
  }
  close(fds[1]);
  /* The server writes its display number and a line feed once it takes connections. */
  char name[32] = ":";
  size_t length = 1;
  char c;
  while (g_x_server > 0 && length < sizeof(name) - 1 && read(fds[0], &c, 1) == 1 && c != '\n')
    name[length++] = c;
  name[length] = '\0';
  close(fds[0]);
  g_display = length > 1 ? XOpenDisplay(name) : NULL;
  if (!g_display)
    return 0;
  g_window = XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 0, 0, 320, 240, 0, 0, 0);
  XMapWindow(g_display, g_window);
  XSync(g_display, False);
  return 1;
}

void stop_x_server(void)
{
  if (g_display)
    XCloseDisplay(g_display);
  if (g_x_server > 0)
  {
    kill(g_x_server, SIGTERM);
    waitpid(g_x_server, NULL, 0);
  }
}

GSBridgeSurface good_surface(void)
{
  GSBridgeSurface surface = {0};
  surface.size = sizeof(surface);
  surface.kind = GSBridgeSurfaceKind_NativeWindow;
  surface.flags = GSBridgeSurfaceFlags_CallerOwned;
  surface.reserved0 = 7;
  surface.native_view = (void*)(uintptr_t)g_window;
  surface.native_layer = g_display;
  surface.width = 1280;
  surface.height = 720;
  surface.scale = 1.0f;
  surface.reserved1 = 9;
  return surface;
}

GSBridgeConfig good_config(uint32_t renderer_kind)
{
  GSBridgeConfig config = {0};
  config.size = sizeof(config);
  config.renderer_kind = renderer_kind;
  return config;
}

static uint8_t g_local_memory[0x400000];

static int call_submit(GSBridge* b, char* err, uint32_t n)
{
  static const uint8_t packet[16];
  return api.submit(b, 1, packet, sizeof(packet), err, n);
}
static int call_update_options(GSBridge* b, char* err, uint32_t n) { return api.update_options(b, err, n); }
static int call_reset_gs(GSBridge* b, char* err, uint32_t n) { return api.reset_gs(b, err, n); }
static int call_readback(GSBridge* b, char* err, uint32_t n)
{
  uint64_t csr = 0, siglblid = 0;
  return api.readback(b, &csr, &siglblid, err, n);
}
static int call_read_local_memory(GSBridge* b, char* err, uint32_t n)
{
  return api.read_local_memory(b, g_local_memory, 64, 0, 0, 0, err, n);
}
static int call_snapshot_local_memory(GSBridge* b, char* err, uint32_t n)
{
  return api.snapshot_local_memory(b, g_local_memory, sizeof(g_local_memory), err, n);
}
static int call_restore_local_memory(GSBridge* b, char* err, uint32_t n)
{
  return api.restore_local_memory(b, g_local_memory, sizeof(g_local_memory), err, n);
}
static int call_vsync(GSBridge* b, char* err, uint32_t n)
{
  const GSBridgeFieldRegs regs = {0};
  return api.vsync(b, &regs, 1, 0, err, n);
}
static int call_resize(GSBridge* b, char* err, uint32_t n) { return api.resize(b, 640, 480, 1.0f, err, n); }
static int call_snapshot(GSBridge* b, char* err, uint32_t n)
{
  GSBridgeFrame frame = {sizeof(frame), 0, 0, 0, NULL, 0};
  return api.snapshot(b, &frame, err, n);
}
static int call_capture(GSBridge* b, char* err, uint32_t n)
{
  const GSBridgeCaptureRequest request = {sizeof(request), 0, 1, 0, 0};
  GSBridgeCaptureResult result = {sizeof(result), 0, 0, 0, 0, {0, 0, 0, 0, NULL, 0}};
  return api.capture(b, &request, &result, err, n);
}
static int call_get_stats(GSBridge* b, char* err, uint32_t n)
{
  GSBridgeStats stats = {sizeof(stats), 0, 0, 0, 0, 0, 0, 0, 0};
  return api.get_stats(b, &stats, err, n);
}

const struct BridgeCall kBridgeCalls[] = {
    {"submit", call_submit, "VEMUX GS bridge is not initialized"},
    {"update_options", call_update_options, "VEMUX GS bridge is not open for an options update"},
    {"reset_gs", call_reset_gs, "VEMUX GS bridge is not open for reset"},
    {"readback", call_readback, "VEMUX GS bridge or readback outputs are null"},
    {"read_local_memory", call_read_local_memory, "VEMUX GS bridge is not open"},
    {"snapshot_local_memory", call_snapshot_local_memory,
     "VEMUX GS bridge local-memory snapshot requires a 4194304-byte destination"},
    {"restore_local_memory", call_restore_local_memory,
     "VEMUX GS bridge local-memory restore requires a 4194304-byte source"},
    {"vsync", call_vsync, "VEMUX GS bridge or privileged registers are null"},
    {"resize", call_resize, "direct presentation resize requires an active surface and non-zero dimensions"},
    {"snapshot", call_snapshot, "bridge/frame is null or frame struct is too small"},
    {"capture", call_capture, "bridge/capture request/result is null or too small"},
    {"get_stats", call_get_stats, "bridge/stats is null or stats struct is too small"},
};

const size_t kBridgeCallCount = sizeof(kBridgeCalls) / sizeof(kBridgeCalls[0]);

static char g_home[] = "/tmp/bridge-host-home-XXXXXX";

const char* start_host(int argc, char** argv)
{
  if (argc != 2)
  {
    fprintf(stderr, "usage: %s <bridge library>\n", argv[0]);
    return NULL;
  }
  if (!mkdtemp(g_home))
    return NULL;
  setenv("HOME", g_home, 1);
  setenv("XDG_CONFIG_HOME", g_home, 1);
  char documents[sizeof(g_home) + 16];
  snprintf(documents, sizeof(documents), "%s/Documents", g_home);
  mkdir(documents, 0700);
  setenv("LP_NUM_THREADS", "2", 0);
  unsetenv("ZELT_VEMUX_GS_RENDERER");
  unsetenv("ZELT_VEMUX_GS_FP_ISOLATED");
  return g_home;
}

const char* log_into_file(const char* name)
{
  static char path[sizeof(g_home) + 64];
  snprintf(path, sizeof(path), "%s/%s", g_home, name);
  setenv("VEMUX_NOCONSOLE", "1", 1);
  setenv("ZELT_VEMUX_GS_LOG_FILE", path, 1);
  return path;
}

int finish_host(const char* success)
{
  stop_x_server();
  char command[sizeof(g_home) + 16];
  snprintf(command, sizeof(command), "rm -rf '%s'", g_home);
  if (system(command) != 0)
    fputs("could not remove the home folder\n", stderr);
  if (g_failures)
  {
    fprintf(stderr, "%d checks failed\n", g_failures);
    return 1;
  }
  puts(success);
  return 0;
}

char* read_whole_file(const char* path, size_t* size)
{
  FILE* file = fopen(path, "rb");
  if (!file)
    return NULL;
  char* text = NULL;
  size_t length = 0;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
  {
    char* grown = realloc(text, length + got + 1);
    if (!grown)
      break;
    text = grown;
    memcpy(text + length, chunk, got);
    length += got;
  }
  fclose(file);
  if (!text)
    text = calloc(1, 1);
  else
    text[length] = '\0';
  if (size)
    *size = length;
  return text;
}
