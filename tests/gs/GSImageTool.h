#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reads image files back through ImageMagick: identify tells the PNG colour type and bit depth as
// stored, stream gives the samples (16-bit ones in the machine's byte order).
namespace GSImageTool
{

inline std::string Run(const std::string& command)
{
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r"))
  {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
      out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// "colour type, bit depth, width, height" as stored in the file.
inline std::string Header(const std::string& file)
{
  return Run("identify -format '%[png:IHDR.color-type-orig] %[png:IHDR.bit-depth-orig] %w %h' '" + file + "'");
}

inline std::vector<uint8_t> Samples(const std::string& file, const char* map, const char* storage)
{
  const std::string raw = Run(std::string("stream -map ") + map + " -storage-type " + storage + " '" + file + "' -");
  return std::vector<uint8_t>(raw.begin(), raw.end());
}

} // namespace GSImageTool
