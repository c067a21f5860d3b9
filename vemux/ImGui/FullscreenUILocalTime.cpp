#include "vemux/ImGui/FullscreenUI.h"

#include <ctime>

std::string FullscreenUI::LocalTimeText(int64_t seconds)
{
  const time_t time = static_cast<time_t>(seconds);
  struct tm local;
  if (!localtime_r(&time, &local))
    return {};
  char text[64];
  // The locale's own date and time form, whatever it does with the year.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
#endif
  const size_t length = std::strftime(text, sizeof(text), "%c", &local);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return std::string(text, length);
}
