// The marks an axis's input name carries in a binding text: "+" or "-" before it for one half, none
// for the full axis, and "~" after it when inverted.
#pragma once

#include "vemux/Input/InputBindingTypes.h"

#include <cstdint>
#include <string_view>

struct AxisMarks
{
  std::string_view name;
  uint32_t modifier = InputBindingKey::ModifierFullAxis;
  bool invert = false;

  // True when the name carried any mark, which a button's name never does.
  bool Marked() const { return modifier != InputBindingKey::ModifierFullAxis || invert; }

  static AxisMarks Split(std::string_view input)
  {
    AxisMarks marks;
    if (!input.empty() && (input.front() == '+' || input.front() == '-'))
    {
      marks.modifier = input.front() == '+' ? InputBindingKey::ModifierNone : InputBindingKey::ModifierNegative;
      input.remove_prefix(1);
    }
    marks.invert = !input.empty() && input.back() == '~';
    if (marks.invert)
      input.remove_suffix(1);
    marks.name = input;
    return marks;
  }
};
