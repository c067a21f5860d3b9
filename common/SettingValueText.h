#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How settings stores turn their stored texts into values and values into texts. Every parser
// writes `value` only on success.
namespace SettingValueText {

// Decimal digits after an optional "-" (no "+", no blanks), up to the first non-digit; fails
// without a digit or outside the 32-bit range.
bool ParseInt(std::string_view text, int32_t* value);
// The same without any sign.
bool ParseUInt(std::string_view text, uint32_t* value);
// Fixed or scientific notation with "." as the decimal point, including "inf" and "nan" forms;
// what follows the number is not examined.
bool ParseFloat(std::string_view text, float* value);
bool ParseDouble(std::string_view text, double* value);
// TextUtil::ParseBool's reading.
bool ParseBool(std::string_view text, bool* value);

// The shortest text that reads back as the same value, fixed notation on a tie with scientific;
// "inf"/"-inf"; NaNs as "nan", "nan(snan)", with "-" when the sign is set, and "-nan(ind)" for
// the negative quiet NaN that holds only the quiet bit.
std::string FormatShortest(float value);
std::string FormatShortest(double value);

} // namespace SettingValueText
