#include "vemux/Input/SDLInputNames.h"

#include "vemux/Input/AxisMarks.h"

#include <fmt/format.h>

namespace {

constexpr uint32_t kButtonSubType = 0;
constexpr uint32_t kAxisSubType = 1;

using G = GenericInputBinding;

struct InputName
{
  const char* name;
  G negative;
  G positive;
};

// In SDL's game-controller button order: A, B, X, Y, back, guide, start, the stick clicks, the
// shoulders, the d-pad, misc, four paddles and the touch pad.
constexpr InputName kButtons[SDLInputNames::kButtonCount] = {
  {"FaceSouth", G::Unknown, G::Cross},     {"FaceEast", G::Unknown, G::Circle},
  {"FaceWest", G::Unknown, G::Square},     {"FaceNorth", G::Unknown, G::Triangle},
  {"Back", G::Unknown, G::Select},         {"Guide", G::Unknown, G::System},
  {"Start", G::Unknown, G::Start},         {"LeftStick", G::Unknown, G::L3},
  {"RightStick", G::Unknown, G::R3},       {"LeftShoulder", G::Unknown, G::L1},
  {"RightShoulder", G::Unknown, G::R1},    {"DPadUp", G::Unknown, G::DPadUp},
  {"DPadDown", G::Unknown, G::DPadDown},   {"DPadLeft", G::Unknown, G::DPadLeft},
  {"DPadRight", G::Unknown, G::DPadRight}, {"Misc1", G::Unknown, G::Unknown},
  {"Paddle1", G::Unknown, G::Unknown},     {"Paddle2", G::Unknown, G::Unknown},
  {"Paddle3", G::Unknown, G::Unknown},     {"Paddle4", G::Unknown, G::Unknown},
  {"Touchpad", G::Unknown, G::Unknown},
};

// In SDL's game-controller axis order; a stick's Y axis grows downwards.
constexpr InputName kAxes[SDLInputNames::kAxisCount] = {
  {"LeftX", G::LeftStickLeft, G::LeftStickRight},
  {"LeftY", G::LeftStickUp, G::LeftStickDown},
  {"RightX", G::RightStickLeft, G::RightStickRight},
  {"RightY", G::RightStickUp, G::RightStickDown},
  {"LeftTrigger", G::Unknown, G::L2},
  {"RightTrigger", G::Unknown, G::R2},
};

// The prompt font's generic pad glyphs: the face buttons by place, the shoulders, the triggers and
// the menu button.
struct PadGlyph
{
  std::string_view input;
  const char* glyph;
};
constexpr PadGlyph kGlyphs[] = {
  {"FaceSouth", "\u21A7"}, {"FaceEast", "\u21A6"},     {"FaceWest", "\u21A4"},
  {"FaceNorth", "\u21A5"}, {"LeftShoulder", "\u21A2"}, {"RightShoulder", "\u21A3"},
  {"Start", "\u21CE"},     {"+LeftTrigger", "\u21FA"}, {"+RightTrigger", "\u21FB"},
};

const InputName* NameOf(InputBindingKey key)
{
  if (key.SubType() == kButtonSubType)
    return key.Data() < std::size(kButtons) ? &kButtons[key.Data()] : nullptr;
  if (key.SubType() == kAxisSubType)
    return key.Data() < std::size(kAxes) ? &kAxes[key.Data()] : nullptr;
  return nullptr;
}

} // namespace

std::string SDLInputNames::BaseText(InputBindingKey key)
{
  const InputName* name = NameOf(key);
  return name ? fmt::format("SDL-{}/{}", key.SourceIndex(), name->name) : std::string();
}

std::optional<InputBindingKey> SDLInputNames::ParseInput(uint32_t pad, std::string_view input)
{
  const AxisMarks marks = AxisMarks::Split(input);
  for (uint32_t axis = 0; axis < std::size(kAxes); axis++)
  {
    if (marks.name != kAxes[axis].name)
      continue;
    InputBindingKey key = InputBindingKey::Make(kSourceType, kAxisSubType, axis, pad);
    key.SetModifier(marks.modifier);
    key.SetInvert(marks.invert);
    return key;
  }
  if (marks.Marked())
    return std::nullopt;
  for (uint32_t button = 0; button < std::size(kButtons); button++)
  {
    if (input == kButtons[button].name)
      return InputBindingKey::Make(kSourceType, kButtonSubType, button, pad);
  }
  return std::nullopt;
}

std::pair<GenericInputBinding, GenericInputBinding> SDLInputNames::GenericInputsOf(InputBindingKey key)
{
  const InputName* name = NameOf(key);
  return name ? std::pair(name->negative, name->positive) : std::pair(G::Unknown, G::Unknown);
}

std::vector<std::pair<GenericInputBinding, std::string>> SDLInputNames::GenericMapping(uint32_t pad)
{
  std::vector<std::pair<GenericInputBinding, std::string>> mapping;
  for (const InputName& button : kButtons)
  {
    if (button.positive != G::Unknown)
      mapping.emplace_back(button.positive, fmt::format("SDL-{}/{}", pad, button.name));
  }
  for (const InputName& axis : kAxes)
  {
    if (axis.negative != G::Unknown)
      mapping.emplace_back(axis.negative, fmt::format("SDL-{}/-{}", pad, axis.name));
    mapping.emplace_back(axis.positive, fmt::format("SDL-{}/+{}", pad, axis.name));
  }
  return mapping;
}

const char* SDLInputNames::InputGlyph(std::string_view input)
{
  for (const auto& [name, glyph] : kGlyphs)
  {
    if (name == input)
      return glyph;
  }
  return nullptr;
}
