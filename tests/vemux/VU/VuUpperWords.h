// Upper words of the flag-setting FMAC instructions by mnemonic (ADD, ADDx, ADDq, ADDi, ADDA,
// ADDAx, ... MSUBAi, MAX..., MINI..., CLIP), with the registers and dest lanes filled in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VuUpperWords {

// fd is ignored by the accumulator forms and CLIP; dest by CLIP.
inline std::optional<uint32_t> Word(std::string_view mnemonic, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft)
{
  struct Family
  {
    std::string_view name;
    int broadcast;  // opcode of the x form, or -1
    int q;          // opcode of the q form, or -1
    int i;          // opcode of the i form, or -1
    int vector;     // opcode of the full-vector form, or -1
  };
  // Primary forms by opcode. Accumulator forms by sub-op plus 64 x sub-table, where the broadcast
  // forms take the sub-table of their lane.
  constexpr Family kPrimary[] = {
      {"ADD", 0, 32, 34, 40}, {"SUB", 4, 36, 38, 44}, {"MADD", 8, 33, 35, 41}, {"MSUB", 12, 37, 39, 45},
      {"MAX", 16, -1, 29, 43}, {"MINI", 20, -1, 31, 47}, {"MUL", 24, 28, 30, 42},
  };
  constexpr Family kAccumulator[] = {
      {"ADDA", 0, 8, 64 * 2 + 8, 10},       {"SUBA", 1, 9, 64 * 2 + 9, 11},
      {"MADDA", 2, 64 + 8, 64 * 3 + 8, 64 + 10}, {"MSUBA", 3, 64 + 9, 64 * 3 + 9, 64 + 11},
      {"MULA", 6, 7, 64 * 2 + 7, 64 * 2 + 10},
  };
  const uint32_t fields = (dest << 21) | (ft << 16) | (fs << 11);
  if (mnemonic == "CLIP")
    return (0xEu << 21) | (ft << 16) | (fs << 11) | (7u << 6) | 0x3F;
  auto form = [mnemonic](std::string_view name) -> std::optional<char> {
    if (mnemonic.substr(0, name.size()) != name)
      return std::nullopt;
    const std::string_view rest = mnemonic.substr(name.size());
    if (rest.empty())
      return '\0';
    if (rest.size() == 1 && std::string_view("xyzwqi").find(rest[0]) != std::string_view::npos)
      return rest[0];
    return std::nullopt;
  };
  auto pick = [](const Family& family, char suffix) -> int {
    switch (suffix)
    {
      case '\0': return family.vector;
      case 'q': return family.q;
      case 'i': return family.i;
      default: return family.broadcast + static_cast<int>(std::string_view("xyzw").find(suffix));
    }
  };
  // Accumulator families first: "ADDA" would otherwise read as ADD with suffix "A".
  for (const Family& family : kAccumulator)
  {
    const std::optional<char> suffix = form(family.name);
    if (!suffix)
      continue;
    if (*suffix == 'x' || *suffix == 'y' || *suffix == 'z' || *suffix == 'w')
    {
      const uint32_t bc = static_cast<uint32_t>(std::string_view("xyzw").find(*suffix));
      return fields | (static_cast<uint32_t>(family.broadcast) << 6) | 0x3C | bc;
    }
    const int code = pick(family, *suffix);
    if (code < 0)
      return std::nullopt;
    return fields | (static_cast<uint32_t>(code % 64) << 6) | 0x3C | static_cast<uint32_t>(code / 64);
  }
  for (const Family& family : kPrimary)
  {
    const std::optional<char> suffix = form(family.name);
    if (!suffix)
      continue;
    const int code = pick(family, *suffix);
    if (code < 0)
      return std::nullopt;
    return fields | (fd << 6) | static_cast<uint32_t>(code);
  }
  return std::nullopt;
}

} // namespace VuUpperWords
