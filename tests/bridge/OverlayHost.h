/* A host's overlay callback written in C11, driven frame by frame by the overlay tests. */
#ifndef VEMUX_TESTS_OVERLAY_HOST_H
#define VEMUX_TESTS_OVERLAY_HOST_H

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OverlayHostRun {
  /* In: the frame number (1 up) and what to do. */
  int frame;
  int draw_menu;       /* begin_menu ... end_menu with every widget */
  int forget_end_menu; /* begin_menu without end_menu */
  int call_setters;    /* the presentation setters, good and bad values */
  /* Out. */
  int calls;
  int header_ok;       /* size 272, reserved words 0, every entry set */
  float display_width, display_height, ui_scale;
  int32_t begin_result;
  int32_t checkbox_value; /* starts at 5 */
  int32_t checkbox_changes;
  int32_t null_checkbox, empty_combo, null_combo, combo_changed;
  int32_t aspect_trailing_blank, aspect_wrong_case, aspect_null, aspect_21_9, aspect_stretch;
  int32_t cas_101, cas_0, cas_100;
  int32_t wants_input;
} OverlayHostRun;

void overlay_host_callback(void* user, const GSBridgeOverlayApi* api);

#ifdef __cplusplus
}
#endif

#endif
