// The names of the functions IRX libraries export, by library and export index.
#pragma once

#include <cstdint>
#include <string_view>

// Only the low 16 bits of `index` count; empty when the export has no name. The library name is
// compared exactly, case included.
std::string_view iopHleImportFunctionName(std::string_view library, uint32_t index);
