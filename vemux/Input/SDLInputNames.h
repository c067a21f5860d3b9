// The text form of the SDL game-controller source's inputs: "SDL-<pad>/<input>", the pad being the
// source's own number for the controller (the lowest one free when it was connected) and the input
// a button ("FaceSouth", "DPadUp", "Start", ...) or an axis ("LeftX", "RightTrigger", ...) named by
// its place on the pad, whatever its label. An axis carries its half or invert marks as every axis
// text does ("SDL-0/+LeftX", "SDL-0/-LeftY", "SDL-0/RightTrigger~").
#pragma once

#include "vemux/Input/InputBindingTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace SDLInputNames {

// The source type of the SDL source's keys.
inline constexpr uint32_t kSourceType = 3;
// Button numbers follow SDL's game-controller buttons, axis numbers its game-controller axes.
inline constexpr uint32_t kButtonCount = 21;
inline constexpr uint32_t kAxisCount = 6;

// "SDL-<pad>/<input>" of the key, without half or invert marks; empty for a number past the tables.
std::string BaseText(InputBindingKey key);
// The input after "SDL-<pad>/", half and invert marks included for an axis; none when it names no
// button or axis, or gives a button such marks.
std::optional<InputBindingKey> ParseInput(uint32_t pad, std::string_view input);

// The inputs of the generic pad that the key drives: an axis's negative and positive directions (a
// trigger only its positive one), a button its positive one; Unknown where it drives none.
std::pair<GenericInputBinding, GenericInputBinding> GenericInputsOf(InputBindingKey key);
// The pad's binding text for each input of the generic pad, for automatic mapping.
std::vector<std::pair<GenericInputBinding, std::string>> GenericMapping(uint32_t pad);

// The prompt font's glyph for the input part of a text ("FaceSouth", "+LeftTrigger", ...), for the
// buttons it draws a glyph for; null for the others.
const char* InputGlyph(std::string_view input);

} // namespace SDLInputNames
