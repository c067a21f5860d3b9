// A dynamic code patch: where the words of `pattern` are found (each at its offset from a common
// start), the words of `replacement` are written at their offsets from that start.
#pragma once

#include <cstdint>
#include <vector>

namespace Patch {

struct DynamicPatchEntry
{
  uint32_t offset;
  uint32_t value;

  bool operator==(const DynamicPatchEntry& other) const = default;
};

struct DynamicPatch
{
  std::vector<DynamicPatchEntry> pattern;
  std::vector<DynamicPatchEntry> replacement;

  bool operator==(const DynamicPatch& other) const = default;
};

} // namespace Patch
