// Reads a whole file for the IPU's tests and benchmarks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> ReadBinaryFile(const std::string& path)
{
  std::vector<uint8_t> data;
  if (FILE* file = std::fopen(path.c_str(), "rb"))
  {
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
      data.insert(data.end(), buffer, buffer + n);
    std::fclose(file);
  }
  return data;
}
