// The owner of the Dear ImGui context that draws over the GS device's output: fonts, the global
// UI scale, the style, frame start, input events and the on-screen messages. Free functions over
// process-wide state; everything but the message posting and the input functions runs on the
// thread that owns the GS device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct InputBindingKey;
enum class GenericInputBinding : uint8_t;
enum class InputLayout : uint8_t;

namespace ImGuiManager {

// One font of the UI font list. The bytes are borrowed: the caller keeps them alive while an
// atlas exists.
struct FontInfo
{
  const void* data = nullptr;
  uint32_t size = 0;
  // Code-point pairs (first, last, inclusive) this font must not supply; no terminator.
  const uint32_t* exclude_ranges = nullptr;
  size_t exclude_count = 0; // number of u32 values
  // Family name that picks one face of a font collection; null for the first face.
  const char* face_name = nullptr;
  // A colour (emoji) font, merged only by the emoji step.
  bool colour = false;
};

// Replaces the font list; with a context the fonts are reloaded at once.
void SetFonts(std::vector<FontInfo> fonts);
bool Initialize();
void Teardown(bool clear_state);
void ReloadFonts();
// With a context starts the full-screen interface and returns (and remembers) whether it runs;
// without one only remembers that it is wanted.
bool EnableFullscreenUI();

// The full-screen interface's entry points; its library, which sits above this layer, installs
// them. Without them the interface is never started and nothing is drawn for it.
struct FullscreenUIEntryPoints
{
  bool (*initialize)() = nullptr;
  bool (*is_set_up)() = nullptr;
  void (*shutdown)(bool clear_state) = nullptr;
  void (*reload_scaled_icons)() = nullptr;
  void (*render)() = nullptr;
};
void SetFullscreenUIEntryPoints(const FullscreenUIEntryPoints& entry_points);
// One frame of the full-screen interface, before the on-screen messages. GS thread.
void RenderFullscreenUI();

void BeginUiFrame();
// Ends the current ImGui frame unrendered and starts the next one.
void SkipFrame();
void SyncWindowSize();
void RequestScaleUpdate();

float CurrentGlobalScale();
float WindowWidth();
float WindowHeight();
ImFont* GetStandardFont();
ImFont* GetFixedFont();
ImFont* GetOSDFont();
float GetStandardFontSize();

void SetFaceButtonsSwapped(bool swapped);
bool FaceButtonsSwapped();

bool HasSoftwareCursor(uint32_t index);
// Queued to the GS thread. An empty path removes the cursor.
void SetSoftwareCursor(uint32_t index, std::string image_path, float scale, uint32_t color);
// Where software cursors 1 to 4 are drawn (cursor 0 follows host pointer 0). GS thread.
void SetSoftwareCursorPosition(uint32_t index, float x, float y);

// Input events, from the thread that polls input. True when ImGui wants the input, so it is not
// delivered to the emulated pads.
void AddTextInput(std::string text);
bool ProcessPointerButtonEvent(InputBindingKey key, float value);
bool ProcessPointerAxisEvent(InputBindingKey key, float value);
bool ProcessHostKeyEvent(InputBindingKey key, float value);
bool ProcessGenericInputEvent(GenericInputBinding binding, InputLayout layout, float value, uint32_t controller_id);
void ProcessGenericAxisEvent(GenericInputBinding negative, GenericInputBinding positive, InputLayout layout,
                             float value, uint32_t controller_id);

// What the UI layer would ask of an input layer that tracks pointers. The input sources here track
// none, so only tests install it: the software cursor 0 follows ImGui's own mouse position and a
// change of cursor 0 asks nothing.
struct HostInputHooks
{
  // The host pointer's position in window pixels.
  void (*pointer_position)(uint32_t index, float* x, float* y) = nullptr;
  // Lets the input layer decide again whether the host mouse is shown or captured.
  void (*update_host_mouse_mode)() = nullptr;
};
void SetHostInputHooks(const HostInputHooks& hooks);

// On-screen messages; any thread.
void QueueKeyedOSDMessage(std::string key, std::string text, float duration);
void QueueIconOSDMessage(std::string key, const char* icon, std::string_view text, float duration);
void QueueOSDMessage(std::string text, float duration);
void DropKeyedOSDMessage(std::string key);
// Draws the messages and software cursors into the current ImGui frame. GS thread.
void DrawOnScreenDisplay();

} // namespace ImGuiManager
