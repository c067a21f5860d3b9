/* A C11 host that loads the bridge library with dlopen, as a game runner does, and calls every
 * export with good and bad records. Usage: BridgeHostProgram <path of the library> [<part>]: the
 * parts "records", "software-options" and "vulkan-options" each run a share of the checks in a
 * process of their own, so they can run side by side; without a part all of them run. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

#include "tests/bridge/BridgeHost.h"

/* What create reports when every check passed and the GS opens: the software and the Vulkan
 * renderers (the automatic choice among them) do, over the Vulkan device. Direct3D 11 has no device
 * on Linux, so asking for it reaches the GS open and fails there with the open message. */
static const char kOpens[] = "(the GS opens)";
static const char kD3D11OpenFailed[] = "VEMUX GSopen(d3d11) failed; see VEMUX console output";

static void destroy_bridge(GSBridge* bridge);

/* A create either opens the GS (kOpens: the bridge is destroyed again, and the error buffer, empty
 * before the call, stays so) or fails with exactly `message`. */
static void expect_create_outcome(const char* what, GSBridge* bridge, const char* err, const char* message)
{
  if (message == kOpens)
    expect(bridge != NULL && err[0] == '\0', "%s: create failed with \"%s\"", what, err);
  else
    expect_failure(what, bridge != NULL, err, message);
  if (bridge)
    destroy_bridge(bridge);
}

/* One way a surface can be unfit for direct presentation, with the message the validation gives. */
enum SurfaceDefect
{
  TooSmall,
  NotNativeWindow,
  NotCallerOwned,
  NoView,
  NoLayer,
  NoWidth,
  NoHeight,
  ZeroScale,
  NegativeScale,
  NanScale,
  DeadView,
};

static const struct
{
  enum SurfaceDefect defect;
  const char* message;
} kSurfaceDefects[] = {
    {TooSmall, "direct presentation surface is missing or too small"},
    {NotNativeWindow, "direct presentation surface kind 1 is not Win32 (4)"},
    {NotCallerOwned, "direct presentation surface handles must be caller-owned"},
    {NoView, "direct presentation native_view is not a valid HWND"},
    {NoLayer, "direct presentation native_layer is not an HINSTANCE"},
    {NoWidth, "direct presentation surface has an empty extent or scale"},
    {NoHeight, "direct presentation surface has an empty extent or scale"},
    {ZeroScale, "direct presentation surface has an empty extent or scale"},
    {NegativeScale, "direct presentation surface has an empty extent or scale"},
    {NanScale, "direct presentation surface has an empty extent or scale"},
    {DeadView, "direct presentation native_view is not a valid HWND"},
};

static GSBridgeSurface defective_surface(enum SurfaceDefect defect)
{
  GSBridgeSurface surface = good_surface();
  switch (defect)
  {
    case TooSmall: surface.size = sizeof(surface) - 1; break;
    case NotNativeWindow: surface.kind = 1; break;
    case NotCallerOwned: surface.flags = GSBridgeSurfaceFlags_Prepared; break;
    case NoView: surface.native_view = NULL; break;
    case NoLayer: surface.native_layer = NULL; break;
    case NoWidth: surface.width = 0; break;
    case NoHeight: surface.height = 0; break;
    case ZeroScale: surface.scale = 0.0f; break;
    case NegativeScale: surface.scale = -1.0f; break;
    case NanScale: surface.scale = NAN; break;
    case DeadView:
    {
      /* A window the host has destroyed since. */
      const Window gone = XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 0, 0, 8, 8, 0, 0, 0);
      XDestroyWindow(g_display, gone);
      XSync(g_display, False);
      surface.native_view = (void*)(uintptr_t)gone;
      break;
    }
  }
  return surface;
}

static void destroy_bridge(GSBridge* bridge)
{
  api.destroy(bridge);
}

static void set_renderer_variable(const char* value)
{
  if (value)
    setenv("ZELT_VEMUX_GS_RENDERER", value, 1);
  else
    unsetenv("ZELT_VEMUX_GS_RENDERER");
}

static void test_version_and_data_words(void)
{
  expect(api.version() == 5, "version %u, expected 5", api.version());
  expect(*api.nv_optimus == 1, "NvOptimusEnablement is %u", *api.nv_optimus);
  expect(*api.amd_power_xpress == 1, "AmdPowerXpressRequestHighPerformance is %u", *api.amd_power_xpress);
}

/* Capabilities as create leaves them; `written` 0 means create failed before resolving. A resolved
 * renderer sets bits 3 and 4 of the flags; once the GS opened, create reports the renderer it
 * instantiated, the Vulkan renderer with its hardware and Vulkan bits. */
struct CapsAfter
{
  int written;
  uint32_t render_modes;
  uint32_t renderer_kind;
  const char* backend_name;
  uint32_t flags;
};
static const struct CapsAfter kUntouched = {0, 0, 0, NULL, 0};
static const struct CapsAfter kSoftwareCaps = {1, 1, GSBridgeRendererKind_Software, "VEMUX Software", 0x18};
static const struct CapsAfter kVulkanCaps = {1, 3, GSBridgeRendererKind_Vulkan, "VEMUX Vulkan", 0x18};
static const struct CapsAfter kVulkanOpenCaps = {1, 3, GSBridgeRendererKind_Vulkan, "VEMUX Vulkan", 0x39};
static const struct CapsAfter kD3D11Caps = {1, 3, GSBridgeRendererKind_D3D11, "VEMUX Direct3D 11", 0x18};

static void expect_caps(const char* what, const GSBridgeCaps* caps, const struct CapsAfter* after)
{
  if (!after->written)
  {
    expect(caps->render_modes == 0xABABABABu && caps->renderer_kind == 0xABABABABu && caps->flags == 0xABABABABu,
           "%s: capabilities were written before the renderer was resolved", what);
    return;
  }
  expect(caps->render_modes == after->render_modes, "%s: render_modes %u, expected %u", what, caps->render_modes,
         after->render_modes);
  expect(caps->renderer_kind == after->renderer_kind, "%s: renderer_kind %u, expected %u", what,
         caps->renderer_kind, after->renderer_kind);
  expect(caps->flags == after->flags, "%s: flags 0x%x, expected 0x%x", what, caps->flags, after->flags);
  expect(caps->backend_name && strcmp(caps->backend_name, after->backend_name) == 0,
         "%s: backend_name \"%s\", expected \"%s\"", what, caps->backend_name ? caps->backend_name : "(null)",
         after->backend_name);
}

static void test_create_checks_records_and_renderer(void)
{
  const struct
  {
    const char* what;
    const char* renderer_variable; /* NULL: unset */
    int config_given;
    uint32_t config_size;
    uint32_t renderer_kind;
    uint32_t render_mode;
    uint32_t present_mode;
    uint32_t sw_threads;
    uint32_t caps_size;
    const char* message;
    struct CapsAfter caps;
  } cases[] = {
      {"caps too small beats a bad config", NULL, 1, 0, 7, 9, 9, 0, 23,
       "bridge capabilities output is too small", kUntouched},
      {"config one byte short", NULL, 1, 79, 1, 0, 0, 0, 24, "bridge config is too small (79, expected 80)",
       kUntouched},
      {"null config takes the software default", NULL, 0, 0, 0, 0, 0, 0, 24, kOpens, kSoftwareCaps},
      {"empty variable takes the software default", "", 0, 0, 0, 0, 0, 0, 24, kOpens, kSoftwareCaps},
      {"variable auto", "auto", 1, 80, 0, 0, 0, 0, 24, kOpens, kVulkanOpenCaps},
      {"variable vulkan", "vulkan", 1, 80, 0, 0, 0, 0, 24, kOpens, kVulkanOpenCaps},
      {"variable d3d11", "d3d11", 0, 0, 0, 0, 0, 0, 24, kD3D11OpenFailed, kD3D11Caps},
      {"variable software", "software", 0, 0, 0, 0, 0, 0, 24, kOpens, kSoftwareCaps},
      {"variable metal", "metal", 0, 0, 0, 0, 0, 0, 24, "ZELT_VEMUX_GS_RENDERER=metal is only available on macOS",
       kUntouched},
      {"variable compared with case", "Vulkan", 0, 0, 0, 0, 0, 0, 24,
       "invalid ZELT_VEMUX_GS_RENDERER='Vulkan' (expected software, metal, vulkan, d3d11, or auto)", kUntouched},
      {"variable with format characters", "%s%n", 0, 0, 0, 0, 0, 0, 24,
       "invalid ZELT_VEMUX_GS_RENDERER='%s%n' (expected software, metal, vulkan, d3d11, or auto)", kUntouched},
      {"config kind beats the variable", "vulkan", 1, 80, 1, 0, 0, 0, 24, kOpens, kSoftwareCaps},
      {"kind d3d11", NULL, 1, 80, 5, 0, 0, 0, 24, kD3D11OpenFailed, kD3D11Caps},
      {"kind metal", NULL, 1, 80, 2, 0, 0, 0, 24,
       "Metal renderer requested through the bridge ABI on a non-macOS host", kUntouched},
      {"kind out of range beats the modes", NULL, 1, 80, 7, 9, 9, 0, 24, "invalid renderer kind value 7",
       kUntouched},
      {"presentation mode out of range", NULL, 1, 80, 4, 0, 2, 0, 24, "invalid presentation mode value 2",
       kVulkanCaps},
      {"render mode out of range", NULL, 1, 80, 4, 2, 0, 0, 24, "invalid GS render mode value 2", kVulkanCaps},
      {"full mode on software", NULL, 1, 80, 1, 1, 0, 0, 24,
       "ZELT_GS_RENDER_MODE=full is not implemented by VEMUX Software backend", kSoftwareCaps},
      {"full mode on auto", NULL, 1, 80, 3, 1, 0, 0, 24, kOpens, kVulkanOpenCaps},
      {"most software threads", NULL, 1, 80, 1, 0, 0, 65535, 24, kOpens, kSoftwareCaps},
      {"too many software threads", NULL, 1, 80, 1, 0, 0, 65536, 24, "sw_threads 65536 exceeds VEMUX's uint16 range",
       kSoftwareCaps},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
  {
    set_renderer_variable(cases[i].renderer_variable);
    GSBridgeConfig config = good_config(cases[i].renderer_kind);
    config.size = cases[i].config_size;
    config.render_mode = cases[i].render_mode;
    config.present_mode = cases[i].present_mode;
    config.sw_threads = cases[i].sw_threads;
    GSBridgeCaps caps;
    memset(&caps, 0xAB, sizeof(caps));
    caps.size = cases[i].caps_size;
    char err[256] = "";
    GSBridge* bridge = api.create(cases[i].config_given ? &config : NULL, &caps, err, sizeof(err));
    /* A renderer that opened reports itself as it was instantiated. */
    expect_caps(cases[i].what, &caps, &cases[i].caps);
    expect_create_outcome(cases[i].what, bridge, err, cases[i].message);
  }
  set_renderer_variable(NULL);

  char err[256] = "";
  expect_failure("null caps", api.create(NULL, NULL, err, sizeof(err)) != NULL, err,
                 "bridge capabilities output is too small");
}

/* Direct presentation needs a complete surface; without it the surface is never read. */
static void test_create_checks_the_direct_surface(void)
{
  static const char kIncomplete[] =
      "direct presentation requires a Win32 surface (HWND, HINSTANCE) retained by the caller for the bridge lifetime";
  for (size_t i = 0; i < sizeof(kSurfaceDefects) / sizeof(kSurfaceDefects[0]); i++)
  {
    GSBridgeConfig config = good_config(GSBridgeRendererKind_Vulkan);
    config.present_mode = GSBridgePresentMode_Direct;
    config.surface = defective_surface(kSurfaceDefects[i].defect);
    GSBridgeCaps caps = {sizeof(caps), 0, 0, 0, NULL};
    char err[256] = "";
    char what[64];
    snprintf(what, sizeof(what), "create with surface defect %d", (int)kSurfaceDefects[i].defect);
    /* The record check sees handles, not windows: a window that is gone fails the validation after it. */
    expect_failure(what, api.create(&config, &caps, err, sizeof(err)) != NULL, err,
                   kSurfaceDefects[i].defect == DeadView ? kSurfaceDefects[i].message : kIncomplete);

    config.present_mode = GSBridgePresentMode_None;
    snprintf(what, sizeof(what), "no presentation with surface defect %d", (int)kSurfaceDefects[i].defect);
    err[0] = '\0';
    expect_create_outcome(what, api.create(&config, &caps, err, sizeof(err)), err, kOpens);
  }

  GSBridgeConfig config = good_config(GSBridgeRendererKind_Vulkan);
  config.present_mode = GSBridgePresentMode_Direct;
  config.surface = good_surface();
  GSBridgeCaps caps = {sizeof(caps), 0, 0, 0, NULL};
  char err[256] = "";
  expect_create_outcome("direct presentation with an unprepared surface", api.create(&config, &caps, err, sizeof(err)),
                        err, kOpens);
}

static void test_owner_surface_preparation(void)
{
  static const char kNoMatch[] = "GS owner surface has no matching preparation";
  char err[256];

  for (size_t i = 0; i < sizeof(kSurfaceDefects) / sizeof(kSurfaceDefects[0]); i++)
  {
    GSBridgeSurface surface = defective_surface(kSurfaceDefects[i].defect);
    const uint32_t flags = surface.flags;
    char what[64];
    snprintf(what, sizeof(what), "prepare with surface defect %d", (int)kSurfaceDefects[i].defect);
    strcpy(err, "");
    expect_failure(what, api.prepare_owner_surface(&surface, err, sizeof(err)), err, kSurfaceDefects[i].message);
    expect(surface.flags == flags, "%s: flags changed to 0x%x", what, surface.flags);
  }
  strcpy(err, "");
  expect_failure("prepare a null surface", api.prepare_owner_surface(NULL, err, sizeof(err)), err,
                 "direct presentation surface is missing or too small");

  GSBridgeConfig config = good_config(GSBridgeRendererKind_Vulkan);
  config.present_mode = GSBridgePresentMode_Direct;
  GSBridgeCaps caps = {sizeof(caps), 0, 0, 0, NULL};

  /* The host marks the surface itself, without a preparation. */
  config.surface = good_surface();
  config.surface.flags |= GSBridgeSurfaceFlags_Prepared;
  expect_failure("self-marked surface", api.create(&config, &caps, err, sizeof(err)) != NULL, err, kNoMatch);

  GSBridgeSurface prepared = good_surface();
  strcpy(err, "untouched");
  expect(api.prepare_owner_surface(&prepared, err, sizeof(err)) == 1, "prepare a good surface failed: %s", err);
  expect(strcmp(err, "untouched") == 0, "a successful prepare wrote \"%s\"", err);
  expect(prepared.flags == (GSBridgeSurfaceFlags_CallerOwned | GSBridgeSurfaceFlags_Prepared),
         "prepared flags 0x%x", prepared.flags);
  expect(prepared.reserved0 == 7 && prepared.reserved1 == 9, "prepare changed the reserved words");

  /* A failed preparation leaves the earlier one in place. */
  GSBridgeSurface broken = defective_surface(NoLayer);
  api.prepare_owner_surface(&broken, NULL, 0);

  /* Any difference in scale misses the preparation, which stays pending. */
  config.surface = prepared;
  config.surface.scale = 1.0f + FLT_EPSILON;
  expect_failure("scale differs from the preparation", api.create(&config, &caps, err, sizeof(err)) != NULL, err,
                 kNoMatch);
  /* Size, flags and reserved words are not compared. */
  config.surface = prepared;
  config.surface.size = 200;
  config.surface.reserved0 = 1;
  config.surface.reserved1 = 2;
  err[0] = '\0';
  expect_create_outcome("matching surface", api.create(&config, &caps, err, sizeof(err)), err, kOpens);
  /* That create consumed the preparation. */
  config.surface = prepared;
  expect_failure("second create with one preparation", api.create(&config, &caps, err, sizeof(err)) != NULL, err,
                 kNoMatch);
}

/* How a create is set up for one environment variable: the renderer, the render mode, and whether
 * it presents into the host's window. */
enum OptionSetting
{
  FieldSoftware,
  FieldVulkan,
  FullVulkan,
  DirectVulkan,
};

static GSBridge* create_with(enum OptionSetting setting, char* err, uint32_t err_size)
{
  GSBridgeConfig config = good_config(setting == FieldSoftware ? GSBridgeRendererKind_Software
                                                               : GSBridgeRendererKind_Vulkan);
  config.render_mode = setting == FullVulkan ? GSBridgeRenderMode_Full : GSBridgeRenderMode_Field;
  if (setting == DirectVulkan)
  {
    config.present_mode = GSBridgePresentMode_Direct;
    config.surface = good_surface();
  }
  GSBridgeCaps caps = {sizeof(caps), 0, 0, 0, NULL};
  return api.create(&config, &caps, err, err_size);
}

/* Every option variable unset, empty, with a value it takes and with one it does not take. A refused
 * value fails create with its message; an ignored one, like every value taken, lets create go on to
 * open the GS. `software` picks the variables read on the software renderer, or the others. */
static void test_environment_options(int software)
{
  static const struct
  {
    const char* name;
    enum OptionSetting setting;
    const char* taken;
    const char* not_taken;
    const char* refusal; /* NULL: the value is ignored */
  } kOptions[] = {
      {"ZELT_VEMUX_GS_FP_ISOLATED", FieldSoftware, "1", "1 ", NULL},
      {"ZELT_VEMUX_GS_INTERLACE", FieldSoftware, "9", "10", NULL},
      {"ZELT_VEMUX_GS_DRAWDUMP", FieldSoftware, "/nonexistent/dumps", "", NULL},
      {"ZELT_VEMUX_GS_DRAWDUMP_DRAWS", FieldSoftware, "4,2", "x,y", NULL},
      {"ZELT_VEMUX_GS_DISPLAY_SYNC", FieldSoftware, "mailbox", "Mailbox", NULL},
      {"ZELT_VEMUX_GS_ASPECT", FieldSoftware, "16:10", "16:9 ",
       "ZELT_VEMUX_GS_ASPECT must be auto, 4:3, 16:9, 16:10, 21:9 or stretch, got 16:9 "},
      {"ZELT_VEMUX_GS_INTEGER_SCALING", FieldSoftware, "1", "0", NULL},
      {"ZELT_VEMUX_GS_ANISO", FieldSoftware, "16", "32", "ZELT_VEMUX_GS_ANISO must be 0, 2, 4, 8 or 16, got 32"},
      {"ZELT_VEMUX_GS_BLENDING", FieldSoftware, "3", "4", "ZELT_VEMUX_GS_BLENDING must be 0..3, got 4"},
      {"ZELT_VEMUX_GS_DITHERING", FieldSoftware, "2", "3", NULL},
      {"ZELT_VEMUX_GS_TEXTURE_FILTER", FieldSoftware, "bilinear", "Bilinear",
       "ZELT_VEMUX_GS_TEXTURE_FILTER must be ps2 or bilinear, got Bilinear"},
      /* Read only with direct presentation. */
      {"ZELT_VEMUX_GS_CAS", FieldSoftware, "0", "101", NULL},
      {"ZELT_VEMUX_GS_CAS", DirectVulkan, "100", "101", "ZELT_VEMUX_GS_CAS must be 0 to 100, got 101"},
      {"ZELT_VEMUX_GS_FXAA", DirectVulkan, "1", "0", NULL},
      {"ZELT_VEMUX_GS_VSYNC", DirectVulkan, "1", "0", NULL},
      {"ZELT_VEMUX_GS_ADAPTER", DirectVulkan, "high", "no such adapter", NULL},
      /* The game's profile on the hardware renderers. */
      {"ZELT_VEMUX_GS_METAL_TEXTURE_INSIDE_RT", FieldVulkan, "2", "3", NULL},
      {"ZELT_VEMUX_GS_CPU_SPRITE_BW", FieldVulkan, "0", "2", NULL},
      {"ZELT_VEMUX_GS_PALTEX", FieldVulkan, "0", "on", NULL},
      /* Full-frame mode. */
      {"ZELT_VEMUX_GS_FULL_SCALE", FullVulkan, "12", "2 ", "invalid ZELT_VEMUX_GS_FULL_SCALE=2  (expected 1..12)"},
      {"ZELT_VEMUX_GS_FULL_SCALE", FullVulkan, "1", "13", "invalid ZELT_VEMUX_GS_FULL_SCALE=13 (expected 1..12)"},
      {"ZELT_VEMUX_GS_FULL_SCALE", FullVulkan, " +3", "0", "invalid ZELT_VEMUX_GS_FULL_SCALE=0 (expected 1..12)"},
      {"ZELT_VEMUX_GS_FULL_HWMIPMAP", FullVulkan, "0", "2", "invalid ZELT_VEMUX_GS_FULL_HWMIPMAP=2 (expected 0 or 1)"},
      {"ZELT_VEMUX_GS_FULL_HWAA1", FullVulkan, "0", "yes", "invalid ZELT_VEMUX_GS_FULL_HWAA1=yes (expected 0 or 1)"},
      {"ZELT_VEMUX_GS_INTERLACE", FullVulkan, NULL, "1",
       "ZELT_VEMUX_GS_INTERLACE is a field-mode option; full-frame mode never deinterlaces"},
      {"ZELT_GS_FULL_OFY_CANONICAL", FullVulkan, "0", "01", "invalid ZELT_GS_FULL_OFY_CANONICAL=01 (expected 0 or 1)"},
      {"ZELT_GS_FULL_ROUND_SPRITE_U_ONLY", FullVulkan, "0", "2",
       "invalid ZELT_GS_FULL_ROUND_SPRITE_U_ONLY=2 (expected 0 or 1)"},
      {"ZELT_VEMUX_GS_SPRITE_FILTER", FullVulkan, "ps2", "odd",
       "invalid ZELT_VEMUX_GS_SPRITE_FILTER=odd (expected even or ps2)"},
      {"ZELT_VEMUX_GS_FULL_DOF_NATIVE", FullVulkan, "0", "2", "invalid ZELT_VEMUX_GS_FULL_DOF_NATIVE=2 (expected 0 or 1)"},
      {"ZELT_VEMUX_GS_FULL_DOF_LOG", FullVulkan, "1", "on", "invalid ZELT_VEMUX_GS_FULL_DOF_LOG=on (expected 0 or 1)"},
      {"ZELT_VEMUX_GS_FULL_LARGE_ST", FullVulkan, "1", "3", "invalid ZELT_VEMUX_GS_FULL_LARGE_ST=3 (expected 0..2)"},
      {"ZELT_VEMUX_GS_FULL_HPO", FullVulkan, "5", "6", "invalid ZELT_VEMUX_GS_FULL_HPO=6 (expected 0..5)"},
      {"ZELT_VEMUX_GS_FULL_ROUND_SPRITE", FullVulkan, "2", "12",
       "invalid ZELT_VEMUX_GS_FULL_ROUND_SPRITE=12 (expected 0..2)"},
      {"ZELT_VEMUX_GS_FULL_NATIVE_SCALING", FullVulkan, "4", "5",
       "invalid ZELT_VEMUX_GS_FULL_NATIVE_SCALING=5 (expected 0..4)"},
      {"ZELT_VEMUX_GS_FULL_ALIGN_SPRITE", FullVulkan, "1", "-1",
       "invalid ZELT_VEMUX_GS_FULL_ALIGN_SPRITE=-1 (expected 0..1)"},
      {"ZELT_VEMUX_GS_FULL_MERGE_SPRITE", FullVulkan, "0", "2", "invalid ZELT_VEMUX_GS_FULL_MERGE_SPRITE=2 (expected 0..1)"},
      {"ZELT_VEMUX_GS_FULL_BILINEAR", FullVulkan, "2", "3", "invalid ZELT_VEMUX_GS_FULL_BILINEAR=3 (expected 0..2)"},
  };
  /* With every variable unset a create is the same for each row of one setting: it runs once per
   * setting. */
  unsigned unset_checked = 0;
  for (size_t i = 0; i < sizeof(kOptions) / sizeof(kOptions[0]); i++)
  {
    if ((kOptions[i].setting == FieldSoftware) != software)
      continue;
    if (kOptions[i].setting == DirectVulkan && !g_display)
      continue;
    const char* const values[] = {NULL, "", kOptions[i].taken, kOptions[i].not_taken};
    for (size_t v = 0; v < 4; v++)
    {
      if (v == 0 && (unset_checked & (1u << kOptions[i].setting)))
        continue;
      if (v == 2 && !values[v])
        continue;
      if (values[v])
        setenv(kOptions[i].name, values[v], 1);
      else
        unsetenv(kOptions[i].name);
      const char* expected = kOpens;
      if (v == 3 && kOptions[i].refusal)
        expected = kOptions[i].refusal;
      char err[256] = "";
      char what[160];
      snprintf(what, sizeof(what), "%s=%s%s%s", kOptions[i].name, values[v] ? "\"" : "(unset)",
               values[v] ? values[v] : "", values[v] ? "\"" : "");
      expect_create_outcome(what, create_with(kOptions[i].setting, err, sizeof(err)), err, expected);
    }
    unset_checked |= 1u << kOptions[i].setting;
    unsetenv(kOptions[i].name);
  }
  if (software)
    return;

  /* In full-frame mode the first refused variable wins; later ones are not read. */
  setenv("ZELT_VEMUX_GS_FULL_HWAA1", "2", 1);
  setenv("ZELT_VEMUX_GS_FULL_BILINEAR", "9", 1);
  char err[256] = "";
  expect_create_outcome("two refused full-frame values", create_with(FullVulkan, err, sizeof(err)), err,
                        "invalid ZELT_VEMUX_GS_FULL_HWAA1=2 (expected 0 or 1)");
  /* The half-pixel offset's row comes before the rounding's, which an empty value keeps. */
  setenv("ZELT_VEMUX_GS_FULL_HPO", "0", 1);
  setenv("ZELT_VEMUX_GS_FULL_ROUND_SPRITE", "", 1);
  unsetenv("ZELT_VEMUX_GS_FULL_HWAA1");
  expect_create_outcome("refused bilinear after the rounding rows", create_with(FullVulkan, err, sizeof(err)), err,
                        "invalid ZELT_VEMUX_GS_FULL_BILINEAR=9 (expected 0..2)");
  unsetenv("ZELT_VEMUX_GS_FULL_HPO");
  unsetenv("ZELT_VEMUX_GS_FULL_ROUND_SPRITE");
  unsetenv("ZELT_VEMUX_GS_FULL_BILINEAR");
}

/* A copy of the library in a folder whose resources/ is missing, or holds no UI font, refuses every
 * create: the set-up that failed runs again and fails again. The copy is loaded in a child process
 * of its own, so its process set-up does not mix with the library under test. */
static void test_library_without_its_resources(const char* library)
{
  for (int with_resources = 0; with_resources < 2; with_resources++)
  {
    char folder[] = "/tmp/bridge-copy-XXXXXX";
    if (!mkdtemp(folder))
    {
      expect(0, "mkdtemp failed");
      return;
    }
    char copy[sizeof(folder) + 32];
    snprintf(copy, sizeof(copy), "%s/libbridge-copy.so", folder);
    char command[4096];
    snprintf(command, sizeof(command), "cp '%s' '%s'", library, copy);
    expect(system(command) == 0, "could not copy the library");
    char expected[256] = "VEMUX resources directory is unavailable beside the verified bridge";
    if (with_resources)
    {
      char resources[sizeof(folder) + 16];
      snprintf(resources, sizeof(resources), "%s/resources", folder);
      mkdir(resources, 0700);
      snprintf(expected, sizeof(expected), "VEMUX resource font is unavailable: %s/resources/fonts/Roboto-Regular.ttf",
               folder);
    }

    const pid_t child = fork();
    if (child == 0)
    {
      void* handle = dlopen(copy, RTLD_NOW | RTLD_LOCAL);
      CreateFn create = NULL;
      void* address = handle ? dlsym(handle, "zelt_vemux_gs_bridge_create") : NULL;
      memcpy(&create, &address, sizeof(address));
      if (!create)
        _exit(2);
      int ok = 1;
      for (int attempt = 0; attempt < 2; attempt++)
      {
        GSBridgeCaps caps = {sizeof(caps), 0, 0, 0, NULL};
        char err[256] = "";
        const int refused = create(NULL, &caps, err, sizeof(err)) == NULL && strcmp(err, expected) == 0;
        if (!refused)
          fprintf(stderr, "create %d of a copy: \"%s\", expected \"%s\"\n", attempt + 1, err, expected);
        ok &= refused;
      }
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a library copy did not refuse create with \"%s\" (status %d)",
           expected, status);
    snprintf(command, sizeof(command), "rm -rf '%s'", folder);
    expect(system(command) == 0, "could not remove %s", folder);
  }
}

static void test_calls_refuse_null_and_unknown_bridges(void)
{
  /* A handle the library never handed out, whose bytes look like an open bridge. */
  static unsigned char impostor[0x4000];
  memset(impostor, 1, sizeof(impostor));
  GSBridge* const bridges[] = {NULL, (GSBridge*)impostor};
  const char* const bridge_names[] = {"a null", "an unknown"};

  for (size_t b = 0; b < 2; b++)
  {
    for (size_t i = 0; i < kBridgeCallCount; i++)
    {
      char err[256] = "";
      char what[96];
      snprintf(what, sizeof(what), "%s on %s bridge", kBridgeCalls[i].name, bridge_names[b]);
      expect_failure(what, kBridgeCalls[i].call(bridges[b], err, sizeof(err)), err, kBridgeCalls[i].message);
    }
  }

  /* Destroy ignores both; freeing the impostor would abort the process. */
  api.destroy(NULL);
  api.destroy((GSBridge*)impostor);
  expect(impostor[0] == 1 && impostor[sizeof(impostor) - 1] == 1, "destroy changed an unknown handle's bytes");
}

static int submit_without_bridge(char* err, uint32_t err_size)
{
  static const uint8_t packet[16];
  return api.submit(NULL, 1, packet, sizeof(packet), err, err_size);
}

static void test_error_buffer_is_cut_and_terminated(void)
{
  static const char kMessage[] = "VEMUX GS bridge is not initialized";
  const uint32_t length = (uint32_t)strlen(kMessage);
  const uint32_t sizes[] = {1, 2, 5, length, length + 1, 64};
  for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); i++)
  {
    char err[80];
    memset(err, 'X', sizeof(err));
    expect(submit_without_bridge(err, sizes[i]) == 0, "submit with err_size %u succeeded", sizes[i]);
    const size_t kept = sizes[i] - 1 < length ? sizes[i] - 1 : length;
    expect(strncmp(err, kMessage, kept) == 0 && err[kept] == '\0',
           "err_size %u: buffer holds \"%.*s\", expected the first %zu characters", sizes[i], (int)kept, err, kept);
    expect(err[sizes[i]] == 'X', "err_size %u: a byte beyond the buffer was written", sizes[i]);
  }

  char err[16];
  memset(err, 'X', sizeof(err));
  expect(submit_without_bridge(err, 0) == 0, "submit with err_size 0 succeeded");
  expect(err[0] == 'X', "err_size 0 wrote into the buffer");
  expect(submit_without_bridge(NULL, 64) == 0, "submit with a null buffer succeeded");
  GSBridgeCaps caps = {sizeof(caps), 0, 0, 0, NULL};
  GSBridge* bridge = api.create(NULL, &caps, NULL, 0);
  if (bridge)
    destroy_bridge(bridge);
  expect((caps.flags & 0x18) == 0x18, "create with a null buffer did not resolve the renderer");

  /* Calls that succeed leave the buffer alone. */
  if (!g_display)
    return;
  GSBridgeSurface surface = good_surface();
  memset(err, 'X', sizeof(err));
  expect(api.prepare_owner_surface(&surface, err, sizeof(err)) == 1, "prepare a good surface failed");
  expect(err[0] == 'X' && err[sizeof(err) - 1] == 'X', "a successful call wrote into the buffer");
}

static void count_call(void* ctx)
{
  ++*(int*)ctx;
}

static void overlay_stand_in(void* user, const GSBridgeOverlayApi* table)
{
  (void)user;
  (void)table;
}

static void test_process_wide_calls(void)
{
  expect(api.pump_main_thread() == 1, "pump_main_thread did not return 1");

  int calls = 0;
  api.owner_command(count_call, &calls);
  expect(calls == 1, "owner_command ran its function %d times", calls);
  api.owner_command(NULL, &calls);
  expect(calls == 1, "owner_command with a null function ran something");

  api.set_overlay(overlay_stand_in, &calls);
  api.set_overlay(NULL, &calls);

  const unsigned saved = _mm_getcsr();
  _mm_setcsr(0x9FC0); /* flush-to-zero, denormals-are-zero, all exceptions masked */
  api.owner_thread_init();
  const unsigned after = _mm_getcsr();
  _mm_setcsr(saved);
  expect(after == 0x1F80, "owner_thread_init left MXCSR 0x%x", after);
}

static int runs_part(const char* part, const char* name)
{
  return !part || strcmp(part, name) == 0;
}

int main(int argc, char** argv)
{
  const char* part = argc == 3 ? argv[2] : NULL;
  if (part && !runs_part(part, "records") && !runs_part(part, "software-options") &&
      !runs_part(part, "vulkan-options"))
  {
    fprintf(stderr, "unknown part \"%s\"\n", part);
    return 2;
  }
  if (!start_host(part ? 2 : argc, argv))
    return 2;
  const char* log_file = log_into_file("bridge.log");

  if (runs_part(part, "records"))
    test_library_without_its_resources(argv[1]);
  if (!load_library(argv[1]))
    return 1;
  const int have_window = start_x_server();
  expect(have_window, "no X server for the host's window could be started");

  if (runs_part(part, "records"))
  {
    test_version_and_data_words();
    test_create_checks_records_and_renderer();
  }
  if (runs_part(part, "software-options"))
    test_environment_options(1);
  if (runs_part(part, "vulkan-options"))
    test_environment_options(0);
  if (runs_part(part, "records"))
  {
    if (have_window)
    {
      test_create_checks_the_direct_surface();
      test_owner_surface_preparation();
    }
    test_calls_refuse_null_and_unknown_bridges();
    test_error_buffer_is_cut_and_terminated();
    test_process_wide_calls();
  }
  struct stat log_info;
  expect(stat(log_file, &log_info) == 0 && log_info.st_size > 0, "nothing was logged into %s", log_file);
  return finish_host("every export behaved as expected");
}
