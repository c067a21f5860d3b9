#pragma once

#include <string>

// The build's version: the letter v and the dotted release number.
inline constexpr const char* kBuildVersion = "v2.8.2";

// "VEMUX <version> (<operating system>)": how the library names itself to web servers.
std::string BuildVersionTitle();
