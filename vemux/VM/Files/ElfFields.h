// Where the fields of the ELF32 header lie, and the sizes of its program and section header
// entries (little-endian throughout).
#pragma once

#include <cstdint>

namespace ElfFields {

inline constexpr uint64_t kType = 16;
inline constexpr uint64_t kMachine = 18;
inline constexpr uint64_t kVersion = 20;
inline constexpr uint64_t kEntry = 24;
inline constexpr uint64_t kPhoff = 28;
inline constexpr uint64_t kShoff = 32;
inline constexpr uint64_t kFlags = 36;
inline constexpr uint64_t kEhsize = 40;
inline constexpr uint64_t kPhentsize = 42;
inline constexpr uint64_t kPhnum = 44;
inline constexpr uint64_t kShentsize = 46;
inline constexpr uint64_t kShnum = 48;
inline constexpr uint64_t kShstrndx = 50;

inline constexpr uint32_t kProgramHeaderSize = 32;
inline constexpr uint32_t kSectionHeaderSize = 40;

} // namespace ElfFields
