#pragma once

#include <optional>
#include <string>
#include <string_view>

// The files the Vulkan shaders include, read from the resources' shaders folder and named by
// their path below it. The text the device compiles goes to the compiler under the name
// "source" and counts as a file of the vulkan/ folder, where the back end's shaders live.
namespace VKShaderIncludes {

inline constexpr const char* kSourceName = "source";

// The path below the shaders folder that `requested` names from the file `requesting`: the
// including file's folder joined with it. Empty when it leads out of the shaders folder.
std::string Resolve(std::string_view requesting, std::string_view requested);

// The text of a file below the shaders folder; none when it cannot be read.
std::optional<std::string> Read(std::string_view path);

// Appends the texts of the files that `source`, the file `name`, names in include lines, each
// followed by the texts it includes in turn. Conditional sections are not evaluated, so a file
// named in any of them counts; a file that cannot be read adds nothing.
void AppendIncludedTexts(std::string_view source, std::string_view name, std::string& texts);

} // namespace VKShaderIncludes
