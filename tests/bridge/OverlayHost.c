#include "OverlayHost.h"

#include <stddef.h>

static int every_entry_set(const GSBridgeOverlayApi* api)
{
  const unsigned char* base = (const unsigned char*)api;
  for (size_t offset = 24; offset < 272; offset += 8)
  {
    void (*const* entry)(void) = (void (*const*)(void))(base + offset);
    if (*entry == NULL)
      return 0;
  }
  return 1;
}

static void draw_menu(OverlayHostRun* run, const GSBridgeOverlayApi* api)
{
  static const char* const items[] = {"first", NULL, "third"};
  int32_t combo = 0;
  int32_t slider = 3;
  float slider_value = 0.5f;

  run->begin_result = api->begin_menu("Talvoro", run->frame == 1);
  api->section("Display");
  api->text(NULL);
  api->text_dim("dim");
  api->text_wrapped("wrapped text");
  api->text_warning("warning text");
  api->separator();
  api->text("left");
  api->same_line();
  api->text("right");
  api->spacing();
  api->push_id(1);
  if (api->checkbox_row("Box", &run->checkbox_value))
    run->checkbox_changes++;
  api->set_default_focus();
  api->pop_id();
  api->pop_id(); /* one pop too many is ignored */
  api->push_id(2);
  run->null_checkbox = api->checkbox_row("Null", NULL);
  run->empty_combo = api->combo_row("Empty", &combo, items, 0);
  run->null_combo = api->combo_row("Null", NULL, items, 3);
  run->combo_changed = api->combo_row("Combo", &combo, items, 3);
  api->pop_id();
  api->push_id(3);
  (void)api->slider_int_row("Int", &slider, 0, 10);
  (void)api->slider_float_row("Float", &slider_value, 0.0f, 1.0f, NULL);
  api->pop_id();
  api->begin_disabled(1);
  (void)api->button("Off");
  api->end_disabled();
  api->end_disabled(); /* one end too many is ignored */
  api->tooltip(NULL);
  api->tooltip("");
  if (!run->forget_end_menu)
    api->end_menu();
}

void overlay_host_callback(void* user, const GSBridgeOverlayApi* api)
{
  OverlayHostRun* run = (OverlayHostRun*)user;
  run->calls++;
  run->header_ok = api->size == 272 && *(const uint32_t*)((const char*)api + 4) == 0 &&
                   *(const uint32_t*)((const char*)api + 20) == 0 && every_entry_set(api);
  run->display_width = api->display_width;
  run->display_height = api->display_height;
  run->ui_scale = api->ui_scale;

  /* Codes 0 and 24 name no key; left shift also sends the Shift modifier. The space bar goes
   * down in frame 2 and up in frame 3, toggling the focused checkbox. */
  api->key(0, 1);
  api->key(24, 1);
  api->key(13, run->frame == 1);
  if (run->frame == 2 || run->frame == 3)
    api->key(10, run->frame == 2);
  api->mouse_button(3, 1);
  run->wants_input = api->wants_input();

  if (run->draw_menu || run->forget_end_menu)
    draw_menu(run, api);

  if (run->call_setters)
  {
    run->aspect_trailing_blank = api->set_presentation_aspect("16:9 ");
    run->aspect_wrong_case = api->set_presentation_aspect("Auto");
    run->aspect_null = api->set_presentation_aspect(NULL);
    run->aspect_stretch = api->set_presentation_aspect("stretch");
    run->aspect_21_9 = api->set_presentation_aspect("21:9");
    run->cas_101 = api->set_cas(101);
    run->cas_100 = api->set_cas(100);
    run->cas_0 = api->set_cas(0);
    api->set_integer_scaling(7);
    api->set_fxaa(1);
  }
}
