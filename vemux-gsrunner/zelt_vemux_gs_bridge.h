/* The C interface of the zelt-vemux-gs-bridge library, for hosts written in C11 or C++.
 *
 * Every record that crosses the boundary is owned by the caller. Records passed in or out begin
 * with a `size` word that the caller fills with the size it allocated; the bridge refuses a
 * record smaller than the size given here and never touches bytes beyond it. Calls that can fail
 * return 1 on success and 0 on failure and take a trailing error buffer (`err`, `err_size`): on
 * failure one message is written into it, cut to err_size - 1 characters and NUL-terminated;
 * nothing is written when `err` is null or `err_size` is 0, nor on success. */
#ifndef ZELT_VEMUX_GS_BRIDGE_H
#define ZELT_VEMUX_GS_BRIDGE_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZELT_VEMUX_GS_BRIDGE_BUILD)
#define ZELT_VEMUX_GS_BRIDGE_API __attribute__((visibility("default")))
#else
#define ZELT_VEMUX_GS_BRIDGE_API
#endif

#ifdef __cplusplus
#define ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(cond, text) static_assert(cond, text)
extern "C" {
#else
#define ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* The opaque bridge object. */
typedef struct GSBridge GSBridge;

/* The host overlay function table handed to the overlay callback. */
typedef struct GSBridgeOverlayApi GSBridgeOverlayApi;

/* How the GS renders fields (the `render_mode` of GSBridgeConfig). */
typedef enum GSBridgeRenderMode {
  GSBridgeRenderMode_Field = 0, /* every field rendered and presented as the guest makes it */
  GSBridgeRenderMode_Full = 1   /* whole progressive frames; needs a hardware renderer */
} GSBridgeRenderMode;

/* Where pictures go (the `present_mode` of GSBridgeConfig). */
typedef enum GSBridgePresentMode {
  GSBridgePresentMode_None = 0,  /* the host reads pictures through snapshot and capture */
  GSBridgePresentMode_Direct = 1 /* the device presents into the caller's surface */
} GSBridgePresentMode;

/* The renderer asked for (GSBridgeConfig) or instantiated (GSBridgeCaps). */
typedef enum GSBridgeRendererKind {
  GSBridgeRendererKind_FromEnvironment = 0, /* taken from ZELT_VEMUX_GS_RENDERER */
  GSBridgeRendererKind_Software = 1,
  GSBridgeRendererKind_Metal = 2,
  GSBridgeRendererKind_Auto = 3, /* the Vulkan renderer */
  GSBridgeRendererKind_Vulkan = 4,
  GSBridgeRendererKind_D3D11 = 5
} GSBridgeRendererKind;

/* Bits of the `flags` of GSBridgeCaps. */
typedef enum GSBridgeCapsFlags {
  GSBridgeCapsFlags_Hardware = 0x01,      /* the instantiated renderer is a hardware renderer */
  GSBridgeCapsFlags_Metal = 0x02,         /* the instantiated renderer is Metal */
  GSBridgeCapsFlags_DirectPresent = 0x04, /* direct presentation into the caller's surface */
  GSBridgeCapsFlags_AlwaysBit3 = 0x08,    /* set as soon as the renderer is resolved */
  GSBridgeCapsFlags_AlwaysBit4 = 0x10,    /* set as soon as the renderer is resolved */
  GSBridgeCapsFlags_Vulkan = 0x20,        /* the instantiated renderer is Vulkan */
  GSBridgeCapsFlags_D3D11 = 0x40          /* the instantiated renderer is Direct3D 11 */
} GSBridgeCapsFlags;

/* The `kind` of GSBridgeSurface: the platform's native window. On Linux `native_view` is the
 * X11 Window id and `native_layer` the Display*. */
typedef enum GSBridgeSurfaceKind {
  GSBridgeSurfaceKind_NativeWindow = 4
} GSBridgeSurfaceKind;

/* Bits of the `flags` of GSBridgeSurface. */
typedef enum GSBridgeSurfaceFlags {
  GSBridgeSurfaceFlags_CallerOwned = 0x1, /* the handles stay valid for the bridge's lifetime */
  GSBridgeSurfaceFlags_Prepared = 0x4     /* set by zelt_vemux_gs_bridge_prepare_owner_surface */
} GSBridgeSurfaceFlags;

/* A presentation surface owned by the caller. */
typedef struct GSBridgeSurface {
  uint32_t size; /* at least 48 */
  uint32_t kind; /* GSBridgeSurfaceKind */
  uint32_t flags; /* GSBridgeSurfaceFlags */
  uint32_t reserved0;
  void* native_view;
  void* native_layer;
  uint32_t width;  /* client width in pixels, non-zero */
  uint32_t height; /* client height in pixels, non-zero */
  float scale;     /* display scale, greater than 0 */
  uint32_t reserved1;
} GSBridgeSurface;

/* Input of zelt_vemux_gs_bridge_create; a null pointer means all defaults. */
typedef struct GSBridgeConfig {
  uint32_t size;            /* at least 80 */
  uint32_t snapshot_width;  /* snapshot picture width in pixels; 0 = not configured */
  uint32_t snapshot_height; /* snapshot picture height in pixels; 0 = not configured */
  uint32_t sw_threads;      /* extra software rasterizer threads, at most 65535 */
  uint32_t render_mode;     /* GSBridgeRenderMode */
  uint32_t present_mode;    /* GSBridgePresentMode */
  uint32_t renderer_kind;   /* GSBridgeRendererKind */
  uint32_t reserved;
  GSBridgeSurface surface;  /* read only with GSBridgePresentMode_Direct */
} GSBridgeConfig;

/* Output of zelt_vemux_gs_bridge_create; required even when create fails. */
typedef struct GSBridgeCaps {
  uint32_t size;          /* at least 24 */
  uint32_t render_modes;  /* bit mask of the supported GSBridgeRenderMode values */
  uint32_t renderer_kind; /* GSBridgeRendererKind: requested, then instantiated */
  uint32_t flags;         /* GSBridgeCapsFlags */
  const char* backend_name; /* static display name owned by the library */
} GSBridgeCaps;

/* Input of vsync: the GS privileged registers as the guest last wrote them for the field. */
typedef struct GSBridgeFieldRegs {
  uint64_t PMODE;
  uint64_t SMODE1;
  uint64_t SMODE2;
  uint64_t SRFSH;
  uint64_t SYNCH1;
  uint64_t SYNCH2;
  uint64_t SYNCV;
  uint64_t DISPFB1;
  uint64_t DISPLAY1;
  uint64_t DISPFB2;
  uint64_t DISPLAY2;
  uint64_t EXTBUF;
  uint64_t EXTDATA;
  uint64_t EXTWRITE;
  uint64_t BGCOLOR;
  uint64_t CSR;
  uint64_t IMR;
  uint64_t BUSDIR;
  uint64_t SIGLBLID;
} GSBridgeFieldRegs;

/* Output of snapshot: a picture owned by the bridge, valid until the next snapshot or capture
 * on the same bridge or its destruction. */
typedef struct GSBridgeFrame {
  uint32_t size;   /* at least 32 */
  uint32_t width;
  uint32_t height;
  uint32_t stride; /* bytes per row, width * 4 */
  const uint32_t* pixels; /* RGBA8, red in the lowest byte */
  uint64_t sequence; /* snapshot sequence number after this snapshot, 1 for the first */
} GSBridgeFrame;

/* Output of get_stats: the bridge's counters, copied whole. */
typedef struct GSBridgeStats {
  uint32_t size; /* at least 64; written as 64 */
  uint32_t reserved;
  uint64_t presents;
  uint64_t device_presents;
  uint64_t capture_requests;
  uint64_t captures;
  uint64_t snapshots;
  uint64_t uncaptured_direct_snapshots;
  uint64_t hardware_snapshots;
} GSBridgeStats;

/* Input of capture. */
typedef struct GSBridgeCaptureRequest {
  uint32_t size; /* at least 32 */
  uint32_t reserved;
  uint64_t tag;     /* echoed in the result */
  uint64_t field;   /* the field index the host expects the bridge to have completed last */
  uint64_t present; /* the present count the host expects */
} GSBridgeCaptureRequest;

/* Output of capture. */
typedef struct GSBridgeCaptureResult {
  uint32_t size; /* at least 64; not written */
  uint32_t reserved;
  uint64_t tag;
  uint64_t field;
  uint64_t present;
  GSBridgeFrame frame;
} GSBridgeCaptureResult;

/* The records' layouts are the library's interface; the Windows x64 and System V layouts agree. */
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(void*) == 8, "the interface is defined for 64-bit hosts");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(float) == 4, "scale is an IEEE single");

ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(GSBridgeSurface) == 48, "GSBridgeSurface size");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeSurface, kind) == 4, "GSBridgeSurface.kind");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeSurface, flags) == 8, "GSBridgeSurface.flags");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeSurface, reserved0) == 12, "GSBridgeSurface.reserved0");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeSurface, native_view) == 16, "GSBridgeSurface.native_view");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeSurface, native_layer) == 24, "GSBridgeSurface.native_layer");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeSurface, width) == 32, "GSBridgeSurface.width");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeSurface, height) == 36, "GSBridgeSurface.height");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeSurface, scale) == 40, "GSBridgeSurface.scale");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeSurface, reserved1) == 44, "GSBridgeSurface.reserved1");

ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(GSBridgeConfig) == 80, "GSBridgeConfig size");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeConfig, snapshot_width) == 4, "GSBridgeConfig.snapshot_width");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeConfig, snapshot_height) == 8, "GSBridgeConfig.snapshot_height");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeConfig, sw_threads) == 12, "GSBridgeConfig.sw_threads");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeConfig, render_mode) == 16, "GSBridgeConfig.render_mode");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeConfig, present_mode) == 20, "GSBridgeConfig.present_mode");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeConfig, renderer_kind) == 24, "GSBridgeConfig.renderer_kind");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeConfig, reserved) == 28, "GSBridgeConfig.reserved");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeConfig, surface) == 32, "GSBridgeConfig.surface");

ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(GSBridgeCaps) == 24, "GSBridgeCaps size");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaps, render_modes) == 4, "GSBridgeCaps.render_modes");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaps, renderer_kind) == 8, "GSBridgeCaps.renderer_kind");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaps, flags) == 12, "GSBridgeCaps.flags");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaps, backend_name) == 16, "GSBridgeCaps.backend_name");

ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(GSBridgeFieldRegs) == 152, "GSBridgeFieldRegs size");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFieldRegs, SMODE1) == 8, "GSBridgeFieldRegs.SMODE1");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFieldRegs, SYNCV) == 48, "GSBridgeFieldRegs.SYNCV");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFieldRegs, DISPFB1) == 56, "GSBridgeFieldRegs.DISPFB1");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFieldRegs, DISPLAY2) == 80, "GSBridgeFieldRegs.DISPLAY2");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFieldRegs, BGCOLOR) == 112, "GSBridgeFieldRegs.BGCOLOR");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFieldRegs, CSR) == 120, "GSBridgeFieldRegs.CSR");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFieldRegs, IMR) == 128, "GSBridgeFieldRegs.IMR");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFieldRegs, BUSDIR) == 136, "GSBridgeFieldRegs.BUSDIR");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFieldRegs, SIGLBLID) == 144, "GSBridgeFieldRegs.SIGLBLID");

ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(GSBridgeFrame) == 32, "GSBridgeFrame size");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFrame, width) == 4, "GSBridgeFrame.width");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFrame, height) == 8, "GSBridgeFrame.height");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFrame, stride) == 12, "GSBridgeFrame.stride");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFrame, pixels) == 16, "GSBridgeFrame.pixels");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeFrame, sequence) == 24, "GSBridgeFrame.sequence");

ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(GSBridgeStats) == 64, "GSBridgeStats size");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeStats, reserved) == 4, "GSBridgeStats.reserved");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeStats, presents) == 8, "GSBridgeStats.presents");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeStats, device_presents) == 16, "GSBridgeStats.device_presents");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeStats, capture_requests) == 24, "GSBridgeStats.capture_requests");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeStats, captures) == 32, "GSBridgeStats.captures");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeStats, snapshots) == 40, "GSBridgeStats.snapshots");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeStats, uncaptured_direct_snapshots) == 48, "GSBridgeStats.uncaptured_direct_snapshots");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeStats, hardware_snapshots) == 56, "GSBridgeStats.hardware_snapshots");

ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(GSBridgeCaptureRequest) == 32, "GSBridgeCaptureRequest size");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaptureRequest, reserved) == 4, "GSBridgeCaptureRequest.reserved");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaptureRequest, tag) == 8, "GSBridgeCaptureRequest.tag");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaptureRequest, field) == 16, "GSBridgeCaptureRequest.field");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaptureRequest, present) == 24, "GSBridgeCaptureRequest.present");

ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(GSBridgeCaptureResult) == 64, "GSBridgeCaptureResult size");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaptureResult, reserved) == 4, "GSBridgeCaptureResult.reserved");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaptureResult, tag) == 8, "GSBridgeCaptureResult.tag");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaptureResult, field) == 16, "GSBridgeCaptureResult.field");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaptureResult, present) == 24, "GSBridgeCaptureResult.present");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeCaptureResult, frame) == 32, "GSBridgeCaptureResult.frame");

/* The overlay function table: built afresh for each call of the overlay callback and valid only
 * during it, on the thread that runs it. Strings are NUL-terminated UTF-8 (null counts as "");
 * boolean arguments are non-zero for true; boolean results are 0 or 1. A label row writes the
 * label, continues on the same line at 45 % of the available width and lets the widget fill the
 * rest. */
struct GSBridgeOverlayApi {
  uint32_t size; /* 272 */
  uint32_t reserved0;
  float display_width;  /* ImGui display size in pixels */
  float display_height;
  float ui_scale;       /* max(0.5, the UI layer's global scale) */
  uint32_t reserved1;
  /* Input. Key codes 1-12: Tab, Left, Right, Up, Down, PageUp, PageDown, Home, End, Space, Enter,
   * Escape; 13 left Shift; 14-17 pad D-pad up, down, left, right; 18-21 pad face down, right,
   * left, up; 22 L1; 23 R1. Other codes and buttons above 2 are ignored. */
  void (*key)(uint32_t code, int32_t down);
  void (*mouse_pos)(float x, float y);
  void (*mouse_button)(uint32_t button, int32_t down);
  void (*mouse_wheel)(float horizontal, float vertical);
  void (*input_lost)(void);
  int32_t (*wants_input)(void); /* a popup is open or an item is active */
  /* A centred menu window over a darkened screen; call end_menu after every begin_menu. */
  int32_t (*begin_menu)(const char* title, int32_t focus); /* null title: "Menu" */
  void (*end_menu)(void);
  void (*section)(const char* text);
  void (*text)(const char* text);
  void (*text_dim)(const char* text);
  void (*text_wrapped)(const char* text);
  void (*text_warning)(const char* text);
  void (*separator)(void);
  void (*same_line)(void);
  void (*spacing)(void);
  void (*push_id)(int32_t id);
  void (*pop_id)(void);
  void (*begin_disabled)(int32_t disabled);
  void (*end_disabled)(void);
  void (*tooltip)(const char* text);
  void (*set_default_focus)(void);
  /* Label rows; each returns 1 when the value changed. */
  int32_t (*checkbox_row)(const char* label, int32_t* value);
  int32_t (*combo_row)(const char* label, int32_t* current, const char* const* items, int32_t count);
  int32_t (*slider_int_row)(const char* label, int32_t* value, int32_t minimum, int32_t maximum);
  int32_t (*slider_float_row)(const char* label, float* value, float minimum, float maximum,
                              const char* format); /* null format: "%.2f" */
  int32_t (*button)(const char* label);
  /* Presentation options, read at the next presented frame. Aspect names: "stretch", "auto",
   * "4:3", "16:9", "16:10", "21:9". Sharpening amounts 0 (off) to 100. */
  int32_t (*set_presentation_aspect)(const char* name);
  void (*set_integer_scaling)(int32_t on);
  void (*set_fxaa)(int32_t on);
  int32_t (*set_cas)(uint32_t amount);
};

ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(sizeof(GSBridgeOverlayApi) == 272, "GSBridgeOverlayApi size");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeOverlayApi, display_width) == 8, "GSBridgeOverlayApi.display_width");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeOverlayApi, display_height) == 12, "GSBridgeOverlayApi.display_height");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeOverlayApi, ui_scale) == 16, "GSBridgeOverlayApi.ui_scale");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeOverlayApi, key) == 24, "GSBridgeOverlayApi.key");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeOverlayApi, begin_menu) == 72, "GSBridgeOverlayApi.begin_menu");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeOverlayApi, checkbox_row) == 200, "GSBridgeOverlayApi.checkbox_row");
ZELT_VEMUX_GS_BRIDGE_STATIC_ASSERT(offsetof(GSBridgeOverlayApi, set_cas) == 264, "GSBridgeOverlayApi.set_cas");

/* The host's overlay callback, called during vsync on bridges with direct presentation. */
typedef void (*GSBridgeOverlayCallback)(void* user, const GSBridgeOverlayApi* api);
/* A function the host wants run on the GS owner thread. */
typedef void (*GSBridgeOwnerCommand)(void* ctx);

/* The interface version of the records above: 5. */
ZELT_VEMUX_GS_BRIDGE_API uint32_t zelt_vemux_gs_bridge_version(void);

/* Sets the calling thread's MXCSR to 0x1F80; called once on the GS owner thread before create. */
ZELT_VEMUX_GS_BRIDGE_API void zelt_vemux_gs_bridge_owner_thread_init(void);

/* Opens the GS. `config` may be null; `caps` is required. Returns null on failure. */
ZELT_VEMUX_GS_BRIDGE_API GSBridge* zelt_vemux_gs_bridge_create(
    const GSBridgeConfig* config, GSBridgeCaps* caps, char* err, uint32_t err_size);

/* Closes the GS and frees the bridge; null, and any handle the library did not hand out, is
 * ignored. */
ZELT_VEMUX_GS_BRIDGE_API void zelt_vemux_gs_bridge_destroy(GSBridge* bridge);

/* Hands one GIF packet (path 1 to 3, a multiple of 16 bytes) to the GS. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_submit(
    GSBridge* bridge, uint32_t path, const void* packet, uint32_t size, char* err, uint32_t err_size);

/* Re-reads the options that may change while the GS runs. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_update_options(
    GSBridge* bridge, char* err, uint32_t err_size);

/* Soft-resets the GS. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_reset_gs(GSBridge* bridge, char* err, uint32_t err_size);

/* Reads CSR and SIGLBLID as the GS left them. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_readback(
    GSBridge* bridge, uint64_t* csr, uint64_t* siglblid, char* err, uint32_t err_size);

/* Performs the pending local-to-host transfer described by the three registers. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_read_local_memory(
    GSBridge* bridge, void* dst, uint32_t size, uint64_t bitbltbuf, uint64_t trxpos, uint64_t trxreg,
    char* err, uint32_t err_size);

/* Copies the whole 4 MiB GS local memory out of or into the GS. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_snapshot_local_memory(
    GSBridge* bridge, void* dst, uint32_t size, char* err, uint32_t err_size);
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_restore_local_memory(
    GSBridge* bridge, const void* src, uint32_t size, char* err, uint32_t err_size);

/* Registers (or, with a null callback, clears) the host's overlay callback; any thread. */
ZELT_VEMUX_GS_BRIDGE_API void zelt_vemux_gs_bridge_set_overlay(GSBridgeOverlayCallback callback, void* user);

/* Ends a field: `parity` is 0 or 1. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_vsync(
    GSBridge* bridge, const GSBridgeFieldRegs* regs, uint64_t field_index, uint32_t parity,
    char* err, uint32_t err_size);

/* Resizes the direct-presentation surface. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_resize(
    GSBridge* bridge, uint32_t width, uint32_t height, float scale, char* err, uint32_t err_size);

/* Takes a picture of the last completed field. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_snapshot(
    GSBridge* bridge, GSBridgeFrame* frame, char* err, uint32_t err_size);

/* Takes a picture tagged with the field and present count the host expects. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_capture(
    GSBridge* bridge, const GSBridgeCaptureRequest* request, GSBridgeCaptureResult* result,
    char* err, uint32_t err_size);

/* Copies the bridge's counters. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_get_stats(
    GSBridge* bridge, GSBridgeStats* stats, char* err, uint32_t err_size);

/* Validates a surface ahead of create and marks it prepared; any thread. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_prepare_owner_surface(
    GSBridgeSurface* surface, char* err, uint32_t err_size);

/* Runs `fn(ctx)` on the calling thread; a null function is ignored. */
ZELT_VEMUX_GS_BRIDGE_API void zelt_vemux_gs_bridge_owner_command(GSBridgeOwnerCommand fn, void* ctx);

/* The library has no main-thread work to pump; always returns 1. */
ZELT_VEMUX_GS_BRIDGE_API int zelt_vemux_gs_bridge_pump_main_thread(void);

/* Hybrid-graphics drivers run a process that exports these words on the high-performance GPU. */
ZELT_VEMUX_GS_BRIDGE_API extern const uint32_t NvOptimusEnablement;
ZELT_VEMUX_GS_BRIDGE_API extern const uint32_t AmdPowerXpressRequestHighPerformance;

#ifdef __cplusplus
}
#endif

#endif
