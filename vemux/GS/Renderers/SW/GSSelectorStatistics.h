#pragma once

#include "vemux/GS/Renderers/SW/GSDrawScanline.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace VEMUX_ISA {

// Use counts of the draw selectors and setup keys, kept in a text file: a header line, one "ds"
// line per draw key (selectors and edge keys) and one "sp" line per setup key, each saying
// whether the tables have a specialised function for it. The file is rewritten, through a
// temporary file and a rename, whenever a key is new and every 4096 draws.
class SWSelectorStatistics
{
public:
  SWSelectorStatistics(std::string path, const SWFunctionTables& tables);

  // Any thread.
  void Record(uint64_t selector);

private:
  void Rewrite();

  const std::string path;
  const SWFunctionTables tables;
  std::mutex mutex;
  std::map<uint64_t, uint64_t> draw_keys;
  std::map<uint64_t, uint64_t> setup_keys;
  uint64_t draws = 0;
};

} // namespace VEMUX_ISA
