#pragma once

#include <string>
#include <string_view>

// UTF-8 forms of the wide texts the stand-ins receive, and back, through the system's own
// conversion (WideCharToMultiByte and MultiByteToWideChar with the UTF-8 code page).
namespace win32_internal {

std::string narrow(std::wstring_view text);
std::wstring widen(std::string_view text);

}  // namespace win32_internal
