#pragma once

#include "vemux/DMA/DmaChannel.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

// A chain through RAM and the scratchpad: data of cnt, next, ref, refs, call/ret tags, ending
// with end, carrying `stream` in order.
inline uint32_t LayOutChain(const std::vector<uint8_t>& stream, uint32_t seed)
{
  std::mt19937 rng(seed);
  const uint32_t total = static_cast<uint32_t>(stream.size() / 16);
  uint32_t at = 0;
  uint32_t tag_address = 0x10000;
  uint32_t data_area = 0x1000000;
  uint32_t sub_area = 0x800000;
  const uint32_t first = tag_address;
  auto tag = [](uint32_t address, uint32_t qwc, uint32_t id, uint32_t addr) {
    const uint32_t words[4] = {qwc | (id << 28), addr, 0, 0};
    std::memcpy(dmaTranslateAddress(address, true), words, 16);
  };
  auto data = [&](uint32_t address, uint32_t qwc) {
    std::memcpy(dmaTranslateAddress(address, true), stream.data() + 16 * at, 16 * qwc);
    at += qwc;
  };
  while (at < total)
  {
    const uint32_t qwc = std::min<uint32_t>(total - at, 1 + rng() % 9);
    const bool last = at + qwc == total;
    if (last)
    {
      tag(tag_address, qwc, kDmaTagEnd, 0);
      data(tag_address + 16, qwc);
      break;
    }
    switch (rng() % 4)
    {
      case 0:
        tag(tag_address, qwc, kDmaTagCnt, 0);
        data(tag_address + 16, qwc);
        tag_address += 16 * (qwc + 1);
        break;
      case 1:
      {
        const uint32_t next = tag_address + 0x1000;
        tag(tag_address, qwc, kDmaTagNext, next);
        data(tag_address + 16, qwc);
        tag_address = next;
        break;
      }
      case 2:
      {
        // ref into RAM, or refs into the scratchpad.
        // The scratchpad holds 16 KiB: refs blocks stay inside it.
        const bool spr = rng() % 2 && data_area + 16 * qwc <= 0x1004000;
        const uint32_t where = spr ? 0x80000000 | (data_area & 0x3FF0) : data_area;
        tag(tag_address, qwc, spr ? kDmaTagRefs : kDmaTagRef, where);
        data(where, qwc);
        data_area += 16 * qwc;
        tag_address += 16;
        break;
      }
      default:
      {
        // call a sub-chain of one cnt block and a ret.
        const uint32_t sub = sub_area;
        sub_area += 0x100;
        tag(tag_address, qwc, kDmaTagCall, sub);
        data(tag_address + 16, qwc);
        const uint32_t sub_qwc = std::min<uint32_t>(total - at, 1 + rng() % 4);
        if (at + sub_qwc == total)
        {
          tag(sub, sub_qwc, kDmaTagEnd, 0);
          data(sub + 16, sub_qwc);
          return first;
        }
        tag(sub, sub_qwc, kDmaTagRet, 0);
        data(sub + 16, sub_qwc);
        tag_address += 16 * (qwc + 1);
        break;
      }
    }
  }
  return first;
}

// Fills an MFIFO ring (base, mask) by hand as the from-scratchpad channel would: cnt tags with
// blocks of at most `block` quadwords (random sizes when `rng` is given), the last one an end
// tag, from ring offset `start`. Returns the ring offset after the last quadword.
template <typename Rng>
uint32_t FillMfifoRing(const std::vector<uint8_t>& stream, uint32_t base, uint32_t mask, uint32_t start,
                       uint32_t block, Rng* rng)
{
  const uint32_t total = static_cast<uint32_t>(stream.size() / 16);
  uint32_t ring = start;
  for (uint32_t at = 0; at < total;)
  {
    const uint32_t qwc = std::min<uint32_t>(total - at, rng ? 1 + (*rng)() % block : block);
    const uint32_t words[4] = {qwc | ((at + qwc == total ? kDmaTagEnd : kDmaTagCnt) << 28), 0, 0, 0};
    std::memcpy(dmaTranslateAddress(base + (ring & mask), true), words, 16);
    ring += 16;
    for (uint32_t i = 0; i < qwc; i++, ring += 16)
      std::memcpy(dmaTranslateAddress(base + (ring & mask), true), stream.data() + 16 * (at + i), 16);
    at += qwc;
  }
  return ring;
}
