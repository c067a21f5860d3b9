/* A C11 host that loads the bridge library with dlopen and creates bridges whose GS really opens:
 * the software and Vulkan renderers over the machine's Vulkan device, Direct3D 11 that Linux lacks,
 * direct presentation into the host's own X window (read back from the X server), and the host's
 * floating-point mode across every export. Usage: BridgeOpenHostProgram <path of the library>. */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <X11/Xutil.h>

#include "tests/bridge/BridgeHost.h"
#include "tests/bridge/BridgeScene.h"

static const char kOpens[] = "(the GS opens)";
static const char kNotVulkan[] = "direct presentation requested but VEMUX did not instantiate Vulkan";
static const char kNoMatch[] = "GS owner surface has no matching preparation";

/* The bridge's own lines on standard error for a create with a null configuration. */
static const char* const kSoftwareCreateLines[] = {
    "[vemux-gs-bridge:fpcr] isolated=0 default=0x1f80",
    "[vemux-gs-bridge] renderer=software (Software)",
    "[vemux-gs-bridge] instantiated renderer=Software hardware=no backend=non-Metal",
};
enum
{
  kSoftwareCreateLineCount = sizeof(kSoftwareCreateLines) / sizeof(kSoftwareCreateLines[0])
};

/* A log line without its colour sequences and its time stamp ("[    0.0013] "). */
static void normalise_line(char* line)
{
  char* out = line;
  for (const char* in = line; *in; in++)
  {
    if (*in == '\x1b')
    {
      while (*in && *in != 'm')
        in++;
      if (!*in)
        break;
      continue;
    }
    *out++ = *in;
  }
  *out = '\0';
  if (line[0] != '[')
    return;
  size_t end = 1;
  while (line[end] == ' ' || line[end] == '.' || (line[end] >= '0' && line[end] <= '9'))
    end++;
  if (end > 1 && line[end] == ']' && line[end + 1] == ' ')
    memmove(line, line + end + 2, strlen(line + end + 2) + 1);
}

/* The lines of a text, cut in place and normalised. */
struct Lines
{
  char* text;
  char** line;
  size_t count;
};

static struct Lines read_lines(const char* path)
{
  struct Lines lines = {read_whole_file(path, NULL), NULL, 0};
  if (!lines.text)
    return lines;
  size_t capacity = 1;
  for (const char* c = lines.text; *c; c++)
    capacity += *c == '\n';
  lines.line = calloc(capacity, sizeof(char*));
  for (char* start = lines.text; lines.line && *start;)
  {
    char* end = strchr(start, '\n');
    if (end)
      *end = '\0';
    normalise_line(start);
    lines.line[lines.count++] = start;
    if (!end)
      break;
    start = end + 1;
  }
  return lines;
}

static void free_lines(struct Lines* lines)
{
  free(lines->line);
  free(lines->text);
}

static int starts_with(const char* text, const char* prefix)
{
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

static long find_line(const struct Lines* lines, size_t from, const char* prefix)
{
  for (size_t i = from; i < lines->count; i++)
  {
    if (starts_with(lines->line[i], prefix))
      return (long)i;
  }
  return -1;
}

static int count_lines(const struct Lines* lines, const char* prefix)
{
  int count = 0;
  for (size_t i = 0; i < lines->count; i++)
    count += starts_with(lines->line[i], prefix);
  return count;
}

/* Each wanted line (a prefix of it) appears exactly once, and in the order given. */
static void expect_once_in_order(const char* what, const struct Lines* lines, const char* const* wanted, size_t count)
{
  size_t from = 0;
  for (size_t i = 0; i < count; i++)
  {
    const long at = find_line(lines, from, wanted[i]);
    expect(at >= 0, "%s: \"%s\" is missing or out of order", what, wanted[i]);
    expect(count_lines(lines, wanted[i]) == 1, "%s: \"%s\" appears %d times", what, wanted[i],
           count_lines(lines, wanted[i]));
    if (at >= 0)
      from = (size_t)at + 1;
  }
}

/* The number that follows a line's prefix, or -1. */
static long number_after(const struct Lines* lines, const char* prefix)
{
  const long at = find_line(lines, 0, prefix);
  return at < 0 ? -1 : strtol(lines->line[at] + strlen(prefix), NULL, 10);
}

static void expect_software_caps(const char* what, const GSBridgeCaps* caps)
{
  expect(caps->render_modes == 1 && caps->renderer_kind == GSBridgeRendererKind_Software && caps->flags == 0x18 &&
             caps->backend_name && strcmp(caps->backend_name, "VEMUX Software") == 0,
         "%s: caps %u %u 0x%x \"%s\", expected 1 1 0x18 \"VEMUX Software\"", what, caps->render_modes,
         caps->renderer_kind, caps->flags, caps->backend_name ? caps->backend_name : "(null)");
}

/* The set-up's lines on the console and in the log file, in the order the set-up runs: the data
 * root, the processor topology, the defaults that depend on the core count, then the folders the
 * early settings load. The expected defaults are worked out from the core count the log reports. */
static void expect_set_up_lines(const char* what, const struct Lines* lines, const char* home)
{
  const long cores = number_after(lines, "CPU cores count: ");
  expect(cores > 0, "%s: no core count was logged", what);
  expect(number_after(lines, "Processor count: ") == cores, "%s: the topology and the defaults disagree on the cores",
         what);
  char data_root[128], logs[128];
  snprintf(data_root, sizeof(data_root), "DataRoot Directory: %s/Documents/VEMUX", home);
  snprintf(logs, sizeof(logs), "Logs Directory: %s/Documents/VEMUX/logs", home);
  const char* const wanted[] = {
      data_root,
      "Processor count: ",
      "Ordered processor list: ",
      "CPU cores count: ",
      cores >= 3 ? "  Enabling MTVU." : "  Disabling MTVU.",
      logs,
  };
  expect_once_in_order(what, lines, wanted, sizeof(wanted) / sizeof(wanted[0]));
}

/* Runs `body` in a child process, which loads the library itself so that this process's one-time
 * set-up stays untouched; true when the child's checks all passed. */
static int run_in_fresh_process(void (*body)(const void*), const void* argument)
{
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child == 0)
  {
    g_failures = 0; /* the child reports its own checks only */
    body(argument);
    _exit(g_failures ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/* Sends standard output and error into files; returns a descriptor of the old standard error. */
static int redirect_output(const char* out_path, const char* err_path)
{
  const int saved_stderr = dup(STDERR_FILENO);
  const int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  close(out);
  close(err);
  return saved_stderr;
}

static void restore_stderr(int saved_stderr)
{
  fflush(stdout);
  fflush(stderr);
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
}

struct FreshProcess
{
  const char* library;
  const char* home;
  const char* no_console; /* VEMUX_NOCONSOLE; NULL: unset */
  int console_on;
};

static void path_in_home(char* path, size_t size, const struct FreshProcess* fresh, const char* name)
{
  snprintf(path, size, "%s/%s", fresh->home, name);
}

/* With the console on and a log file, create with a null configuration, destroy, and create again:
 * both open the software renderer, the set-up's lines appear once, and the GS is opened twice. */
static void first_creates(const void* argument)
{
  const struct FreshProcess* fresh = argument;
  char out_path[128], err_path[128], log_path[128];
  path_in_home(out_path, sizeof(out_path), fresh, "fresh.out");
  path_in_home(err_path, sizeof(err_path), fresh, "fresh.err");
  path_in_home(log_path, sizeof(log_path), fresh, "fresh.log");
  unsetenv("VEMUX_NOCONSOLE");
  setenv("ZELT_VEMUX_GS_LOG_FILE", log_path, 1);
  const int saved_stderr = redirect_output(out_path, err_path);

  const int loaded = load_library(fresh->library);
  GSBridgeCaps caps[2];
  char errors[2][256];
  GSBridge* bridges[2] = {NULL, NULL};
  for (int i = 0; i < 2 && loaded; i++)
  {
    memset(&caps[i], 0xAB, sizeof(caps[i]));
    caps[i].size = sizeof(caps[i]);
    strcpy(errors[i], "untouched");
    bridges[i] = api.create(NULL, &caps[i], errors[i], sizeof(errors[i]));
    api.destroy(bridges[i]);
  }
  restore_stderr(saved_stderr);

  expect(loaded, "the library did not load");
  for (int i = 0; i < 2 && loaded; i++)
  {
    const char* what = i == 0 ? "first create" : "create after destroy";
    expect(bridges[i] != NULL && strcmp(errors[i], "untouched") == 0, "%s: \"%s\"", what, errors[i]);
    expect_software_caps(what, &caps[i]);
  }

  /* Standard error holds the bridge's own lines of each create and nothing else of the bridge. */
  struct Lines err_lines = read_lines(err_path);
  size_t seen = 0;
  for (size_t i = 0; i < err_lines.count; i++)
  {
    if (!starts_with(err_lines.line[i], "[vemux-gs-bridge"))
      continue;
    const char* wanted = kSoftwareCreateLines[seen % kSoftwareCreateLineCount];
    expect(seen < 2 * kSoftwareCreateLineCount && strcmp(err_lines.line[i], wanted) == 0,
           "bridge line %zu is \"%s\", expected \"%s\"", seen, err_lines.line[i], wanted);
    seen++;
  }
  expect(seen == 2 * kSoftwareCreateLineCount, "%zu bridge lines on standard error, expected %d", seen,
         2 * kSoftwareCreateLineCount);
  free_lines(&err_lines);

  /* The console shows the set-up until the early settings switch it off (the system console is off
   * by default); the log file keeps everything, and each create opened the Vulkan device. */
  struct Lines console = read_lines(out_path);
  expect_set_up_lines("console", &console, fresh->home);
  expect(count_lines(&console, "Vulkan Graphics Driver Info:") == 0,
         "the console still logged after the early settings switched it off");
  free_lines(&console);
  struct Lines log = read_lines(log_path);
  expect_set_up_lines("log file", &log, fresh->home);
  const int opens = count_lines(&log, "Vulkan Graphics Driver Info:");
  expect(opens == 2, "the log file shows %d device opens, expected 2", opens);
  /* Each software renderer logs the count of extra threads it runs with, the options' default of 2
   * without a configuration; the set-up's default, which depends on the cores, is no count in force. */
  const int threads = count_lines(&log, "  Setting Extra Software Rendering Threads to ");
  const int in_force = count_lines(&log, "  Setting Extra Software Rendering Threads to 2.");
  expect(threads == 2 && in_force == 2, "the log file shows %d thread counts, %d of them 2, expected 2 and 2", threads,
         in_force);
  free_lines(&log);
}

/* One create with VEMUX_NOCONSOLE as given and no log file: the console shows the set-up unless the
 * variable reads as a true boolean word. */
static void create_with_console_variable(const void* argument)
{
  const struct FreshProcess* fresh = argument;
  char out_path[128], err_path[128];
  path_in_home(out_path, sizeof(out_path), fresh, "console.out");
  path_in_home(err_path, sizeof(err_path), fresh, "console.err");
  if (fresh->no_console)
    setenv("VEMUX_NOCONSOLE", fresh->no_console, 1);
  else
    unsetenv("VEMUX_NOCONSOLE");
  unsetenv("ZELT_VEMUX_GS_LOG_FILE");
  const int saved_stderr = redirect_output(out_path, err_path);
  GSBridge* bridge = NULL;
  if (load_library(fresh->library))
  {
    GSBridgeCaps caps = {sizeof(caps), 0, 0, 0, NULL};
    bridge = api.create(NULL, &caps, NULL, 0);
    api.destroy(bridge);
  }
  restore_stderr(saved_stderr);

  const char* shown = fresh->no_console ? fresh->no_console : "(unset)";
  expect(bridge != NULL, "VEMUX_NOCONSOLE=%s: create failed", shown);
  struct Lines console = read_lines(out_path);
  const int logged = count_lines(&console, "CPU cores count: ");
  expect(logged == (fresh->console_on ? 1 : 0), "VEMUX_NOCONSOLE=%s: the console shows the set-up %d times", shown,
         logged);
  free_lines(&console);
}

static void test_fresh_processes(const char* library, const char* home)
{
  const struct FreshProcess first = {library, home, NULL, 1};
  expect(run_in_fresh_process(first_creates, &first), "the first creates of a fresh process failed their checks");

  static const struct
  {
    const char* no_console;
    int console_on;
  } kConsoleCases[] = {
      {NULL, 1},
      {"Yes", 0},
      {"", 0},       /* an empty text is a leading part of "true" */
      {"of", 1},     /* a leading part of "off" */
      {"banana", 1}, /* not a boolean word: the console stays */
  };
  for (size_t i = 0; i < sizeof(kConsoleCases) / sizeof(kConsoleCases[0]); i++)
  {
    const struct FreshProcess fresh = {library, home, kConsoleCases[i].no_console, kConsoleCases[i].console_on};
    expect(run_in_fresh_process(create_with_console_variable, &fresh), "VEMUX_NOCONSOLE case %zu failed its checks",
           i);
  }
}

/* What the log file gained since the last look holds `text`. */
static const char* g_log_path;
static size_t g_log_seen;

static int log_gained(const char* text)
{
  size_t size = 0;
  char* log = read_whole_file(g_log_path, &size);
  const int found = log && size >= g_log_seen && strstr(log + g_log_seen, text) != NULL;
  g_log_seen = size;
  free(log);
  return found;
}

/* Capabilities after create: `resolved` 0 means the renderer was never resolved. */
struct CapsAfter
{
  int resolved;
  uint32_t render_modes;
  uint32_t renderer_kind;
  const char* backend_name;
  uint32_t flags;
};

/* A request either opens the GS or fails with its message; a GS open that failed says why in the log. */
static void expect_create(const char* what, const GSBridgeConfig* config, const char* message, const char* log_line,
                          const struct CapsAfter* after)
{
  GSBridgeCaps caps;
  memset(&caps, 0xAB, sizeof(caps));
  caps.size = sizeof(caps);
  char err[256] = "";
  log_gained("");
  GSBridge* bridge = api.create(config, &caps, err, sizeof(err));
  if (message == kOpens)
    expect(bridge != NULL && err[0] == '\0', "%s: create failed with \"%s\"", what, err);
  else
    expect_failure(what, bridge != NULL, err, message);
  if (bridge)
    api.destroy(bridge);
  if (log_line)
    expect(log_gained(log_line), "%s: the log does not say \"%s\"", what, log_line);
  if (!after)
    return;
  if (!after->resolved)
  {
    expect(caps.flags == 0xABABABABu, "%s: capabilities were written before the renderer was resolved", what);
    return;
  }
  expect(caps.render_modes == after->render_modes && caps.renderer_kind == after->renderer_kind &&
             caps.flags == after->flags && caps.backend_name && strcmp(caps.backend_name, after->backend_name) == 0,
         "%s: caps %u %u 0x%x \"%s\", expected %u %u 0x%x \"%s\"", what, caps.render_modes, caps.renderer_kind,
         caps.flags, caps.backend_name ? caps.backend_name : "(null)", after->render_modes, after->renderer_kind,
         after->flags, after->backend_name);
}

static const char kNoDirect3D11[] = "The Direct3D 11 renderer cannot run on Linux";

/* Every renderer the host may ask for. The software and Vulkan renderers open (the automatic choice
 * is Vulkan); Direct3D 11 has no device on Linux, so it fails at the GS open with the reason in the
 * log; Metal is refused before anything runs. A failed open leaves the process able to open the GS
 * again. */
static void test_renderer_choices(void)
{
  static const struct
  {
    const char* what;
    uint32_t renderer_kind;
    const char* message;
    const char* log_line;
    struct CapsAfter caps;
  } kChoices[] = {
      {"software", GSBridgeRendererKind_Software, kOpens, NULL, {1, 1, 1, "VEMUX Software", 0x18}},
      /* Once open, the automatic choice reports the Vulkan renderer it instantiated. */
      {"auto", GSBridgeRendererKind_Auto, kOpens, NULL, {1, 3, 4, "VEMUX Vulkan", 0x39}},
      {"vulkan", GSBridgeRendererKind_Vulkan, kOpens, NULL, {1, 3, 4, "VEMUX Vulkan", 0x39}},
      {"d3d11", GSBridgeRendererKind_D3D11, "VEMUX GSopen(d3d11) failed; see VEMUX console output", kNoDirect3D11,
       {1, 3, 5, "VEMUX Direct3D 11", 0x18}},
      {"metal", GSBridgeRendererKind_Metal, "Metal renderer requested through the bridge ABI on a non-macOS host", NULL,
       {0, 0, 0, NULL, 0}},
      {"software after the failed open", GSBridgeRendererKind_Software, kOpens, NULL, {1, 1, 1, "VEMUX Software", 0x18}},
  };
  for (size_t i = 0; i < sizeof(kChoices) / sizeof(kChoices[0]); i++)
  {
    const GSBridgeConfig config = good_config(kChoices[i].renderer_kind);
    expect_create(kChoices[i].what, &config, kChoices[i].message, kChoices[i].log_line, &kChoices[i].caps);
  }
}

/* Direct presentation into the host's window, step by step: only a presenting renderer may keep the
 * window, so the software renderer is refused after it opened while the Vulkan renderer keeps it;
 * every refusal lets the window go, so the same request is refused the same way again and a create
 * without presentation opens. A refused create has still consumed the preparation it matched. */
static void test_direct_presentation(void)
{
  enum SurfaceUse
  {
    Plain,    /* the host's good surface, never prepared */
    Prepare,  /* prepared just before the create */
    Reuse,    /* the record of the last preparation again, its prepared bit still set */
  };
  static const struct
  {
    const char* what;
    uint32_t renderer_kind;
    uint32_t present_mode;
    enum SurfaceUse surface;
    const char* message;
    const char* log_line;
  } kSteps[] = {
      {"software into the window", GSBridgeRendererKind_Software, GSBridgePresentMode_Direct, Plain, kNotVulkan, NULL},
      {"software into the window again", GSBridgeRendererKind_Software, GSBridgePresentMode_Direct, Plain, kNotVulkan,
       NULL},
      {"software without presentation", GSBridgeRendererKind_Software, GSBridgePresentMode_None, Plain, kOpens, NULL},
      {"vulkan into the window", GSBridgeRendererKind_Vulkan, GSBridgePresentMode_Direct, Plain, kOpens, NULL},
      {"auto into the window", GSBridgeRendererKind_Auto, GSBridgePresentMode_Direct, Plain, kOpens, NULL},
      {"d3d11 into the window", GSBridgeRendererKind_D3D11, GSBridgePresentMode_Direct, Plain,
       "VEMUX GSopen(d3d11) failed; see VEMUX console output", kNoDirect3D11},
      {"software into a prepared window", GSBridgeRendererKind_Software, GSBridgePresentMode_Direct, Prepare, kNotVulkan,
       NULL},
      {"the preparation the refusal consumed", GSBridgeRendererKind_Software, GSBridgePresentMode_Direct, Reuse,
       kNoMatch, NULL},
      {"software without presentation at the end", GSBridgeRendererKind_Software, GSBridgePresentMode_None, Plain,
       kOpens, NULL},
  };
  GSBridgeSurface prepared = good_surface();
  for (size_t i = 0; i < sizeof(kSteps) / sizeof(kSteps[0]); i++)
  {
    GSBridgeConfig config = good_config(kSteps[i].renderer_kind);
    config.present_mode = kSteps[i].present_mode;
    config.surface = good_surface();
    if (kSteps[i].surface == Prepare)
    {
      prepared = good_surface();
      char err[256] = "";
      expect(api.prepare_owner_surface(&prepared, err, sizeof(err)) == 1, "%s: prepare failed: %s", kSteps[i].what,
             err);
    }
    if (kSteps[i].surface != Plain)
      config.surface = prepared;
    expect_create(kSteps[i].what, &config, kSteps[i].message, kSteps[i].log_line, NULL);
  }
}

/* The Vulkan renderer presents the scene into a window of the picture's size, stretched to it:
 * what the X server shows in the window is the snapshot of the same field, pixel for pixel. */
static void test_presented_field_is_the_snapshot(void)
{
  const Window window =
      XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 0, 0, SceneWidth, SceneHeight, 0, 0, 0xFFFFFF);
  XMapWindow(g_display, window);
  XSync(g_display, False);
  setenv("ZELT_VEMUX_GS_ASPECT", "stretch", 1);
  GSBridgeConfig config = good_config(GSBridgeRendererKind_Vulkan);
  config.present_mode = GSBridgePresentMode_Direct;
  config.surface = good_surface();
  config.surface.native_view = (void*)(uintptr_t)window;
  config.surface.width = SceneWidth;
  config.surface.height = SceneHeight;
  GSBridgeCaps caps = {sizeof(caps), 0, 0, 0, NULL};
  char err[256] = "";
  GSBridge* bridge = api.create(&config, &caps, err, sizeof(err));
  unsetenv("ZELT_VEMUX_GS_ASPECT");
  expect(bridge != NULL && (caps.flags & GSBridgeCapsFlags_DirectPresent),
         "the Vulkan renderer did not open into the window: \"%s\" (flags 0x%x)", err, caps.flags);
  if (!bridge)
    return;

  const SceneCalls calls = {api.submit, api.vsync, api.snapshot};
  GSBridgeFrame frame;
  const int ok = scene_draw_and_snapshot(bridge, &calls, &frame, err, sizeof(err));
  expect(ok, "the scene was not drawn and presented: %s", err);
  if (ok)
    expect(frame.width == SceneWidth && frame.height == SceneHeight, "the snapshot is %ux%u", frame.width,
           frame.height);
  if (ok && frame.width == SceneWidth && frame.height == SceneHeight)
  {
    XSync(g_display, False);
    XImage* image = XGetImage(g_display, window, 0, 0, SceneWidth, SceneHeight, AllPlanes, ZPixmap);
    expect(image != NULL, "the window could not be read back");
    size_t wrong = 0;
    for (uint32_t y = 0; image && y < SceneHeight; y++)
    {
      for (uint32_t x = 0; x < SceneWidth; x++)
      {
        const uint32_t rgba = frame.pixels[y * (frame.stride / 4) + x];
        const unsigned long expected = (rgba & 0xFFu) << 16 | (rgba & 0xFF00u) | (rgba >> 16 & 0xFFu);
        const unsigned long shown = XGetPixel(image, (int)x, (int)y) & 0xFFFFFFu;
        if (shown != expected && wrong++ < 4)
          fprintf(stderr, "window pixel (%u, %u) is 0x%06lx, the snapshot's 0x%06lx\n", x, y, shown, expected);
      }
    }
    if (image)
      XDestroyImage(image);
    expect(wrong == 0, "%zu pixels of the window differ from the snapshot", wrong);
  }
  api.destroy(bridge);
  XDestroyWindow(g_display, window);
  XSync(g_display, False);
}

/* A host thread whose MXCSR is not the default: rounding toward zero, flush-to-zero and
 * denormals-are-zero, every exception masked. */
enum
{
  kHostMxcsr = 0xFFC0,
  kExceptionFlags = 0x3F
};

struct FPRun
{
  unsigned keep_mask; /* the MXCSR bits every export must leave as the host set them */
  int opened;
};

static int g_owner_calls;

static void count_owner_call(void* context)
{
  (void)context;
  g_owner_calls++;
}

static void expect_host_mxcsr(const char* after, unsigned keep_mask)
{
  const unsigned now = _mm_getcsr();
  expect((now & keep_mask) == (kHostMxcsr & keep_mask), "MXCSR 0x%x after %s, the host set 0x%x", now, after,
         (unsigned)kHostMxcsr);
  _mm_setcsr(kHostMxcsr);
}

static void* run_exports_on_host_thread(void* argument)
{
  struct FPRun* run = argument;
  _mm_setcsr(kHostMxcsr);
  GSBridgeCaps caps = {sizeof(caps), 0, 0, 0, NULL};
  char err[256] = "";
  GSBridge* bridge = api.create(NULL, &caps, err, sizeof(err));
  run->opened = bridge != NULL;
  expect_host_mxcsr("create", run->keep_mask);
  for (size_t i = 0; i < kBridgeCallCount && bridge; i++)
  {
    kBridgeCalls[i].call(bridge, err, sizeof(err));
    expect_host_mxcsr(kBridgeCalls[i].name, run->keep_mask);
  }
  api.version();
  expect_host_mxcsr("version", run->keep_mask);
  api.set_overlay(NULL, NULL);
  expect_host_mxcsr("set_overlay", run->keep_mask);
  api.owner_command(count_owner_call, NULL);
  expect_host_mxcsr("owner_command", run->keep_mask);
  api.pump_main_thread();
  expect_host_mxcsr("pump_main_thread", run->keep_mask);
  GSBridgeSurface surface = good_surface();
  api.prepare_owner_surface(&surface, err, sizeof(err));
  expect_host_mxcsr("prepare_owner_surface", run->keep_mask);
  api.destroy(bridge);
  expect_host_mxcsr("destroy", run->keep_mask);
  return NULL;
}

/* With isolation every export hands the host its MXCSR back exactly; without it the GS runs under
 * the host's mode, which may gather exception flags but keeps its control bits. */
static void test_fp_isolation_on_an_open_bridge(void)
{
  static const struct
  {
    const char* variable; /* NULL: unset */
    unsigned keep_mask;
  } kModes[] = {
      {"1", 0xFFFFu},
      {NULL, 0xFFFFu & ~(unsigned)kExceptionFlags},
  };
  for (size_t i = 0; i < sizeof(kModes) / sizeof(kModes[0]); i++)
  {
    if (kModes[i].variable)
      setenv("ZELT_VEMUX_GS_FP_ISOLATED", kModes[i].variable, 1);
    else
      unsetenv("ZELT_VEMUX_GS_FP_ISOLATED");
    struct FPRun run = {kModes[i].keep_mask, 0};
    pthread_t thread;
    expect(pthread_create(&thread, NULL, run_exports_on_host_thread, &run) == 0, "no host thread");
    pthread_join(thread, NULL);
    expect(run.opened, "isolation %s: the bridge did not open", kModes[i].variable ? kModes[i].variable : "unset");
  }
  unsetenv("ZELT_VEMUX_GS_FP_ISOLATED");
  expect(g_owner_calls == 2, "owner_command ran its function %d times over two runs", g_owner_calls);
}

int main(int argc, char** argv)
{
  const char* home = start_host(argc, argv);
  if (!home)
    return 2;
  test_fresh_processes(argv[1], home);

  g_log_path = log_into_file("bridge.log");
  if (!load_library(argv[1]))
    return 1;
  test_renderer_choices();
  if (start_x_server())
  {
    test_direct_presentation();
    test_presented_field_is_the_snapshot();
  }
  else
    expect(0, "no X server for the host's window could be started");
  test_fp_isolation_on_an_open_bridge();
  return finish_host("every create behaved as expected");
}
