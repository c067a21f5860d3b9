// The rows of the scratchpad model's stall table (format at the top of spr-model.py): a drain
// channel's registers against D_STADR, with whether it stops before its block and the D_STAT bits
// the decision raises.
#pragma once

#include "common/CaseReader.h"

#include <cstring>
#include <string>
#include <vector>

struct StallRow
{
  std::string name;
  uint32_t channel, dCtrl, chcr, tagId, madr, qwc, stadr, held, stalled, tadr, spr0Madr, rbor, rbsr;
  uint32_t stalls, bits;
};

inline std::vector<StallRow> LoadStallRows()
{
  CaseReader in(SPR_STALL_CASES);
  char magic[4];
  in.Bytes(magic, 4);
  const uint32_t version = in.Word();
  const uint32_t count = in.Word();
  std::vector<StallRow> rows;
  if (!in.Ok() || std::memcmp(magic, "SPRS", 4) != 0 || version != 1)
    return rows;
  for (uint32_t i = 0; i < count && in.Ok(); i++)
  {
    const std::vector<uint8_t> name = in.Block(in.Word());
    uint32_t f[15];
    for (uint32_t& v : f)
      v = in.Word();
    rows.push_back({std::string(name.begin(), name.end()), f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9],
                    f[10], f[11], f[12], f[13], f[14]});
  }
  if (!in.Ok())
    rows.clear();
  return rows;
}
