#include "GSKickFixture.h"

#include <algorithm>

Pos Px(int32_t x, int32_t y, uint32_t z, Pos::Form form)
{
  return {x * 16, y * 16, z, form};
}

void KickTest::Positions(const std::vector<Pos>& script)
{
  GifStream s;
  for (const Pos& p : script)
  {
    const uint16_t x = static_cast<uint16_t>(p.x), y = static_cast<uint16_t>(p.y);
    if (p.form == Pos::kRegister)
    {
      s.Writes({{0x05, XyzReg(x, y, p.z)}});
      continue;
    }
    s.Tag(1, GifStream::kPacked, {static_cast<uint8_t>(p.form == Pos::kNoKick ? GIFPackedReg::XYZ3 : GIFPackedReg::XYZ2)});
    s.PackedXYZ2(x, y, p.z, p.form == Pos::kSkip);
  }
  Send(s);
}

void KickTest::RegisterPositions(uint32_t first, uint32_t count, int32_t offset)
{
  GifStream s;
  for (uint32_t start = first; start < first + count; start += 0x7000)
  {
    const uint32_t end = std::min(first + count, start + 0x7000);
    s.Tag(end - start, GifStream::kRegList, {0x05});
    std::vector<uint64_t> words;
    for (uint32_t i = start; i < end; i++)
    {
      const int32_t x = offset + static_cast<int32_t>(i % 500);
      const int32_t y = offset + static_cast<int32_t>((i % 2) * 5 + (i / 500) % 80);
      words.push_back(XyzReg(static_cast<uint16_t>(16 * x), static_cast<uint16_t>(16 * y), i));
    }
    s.Words(words);
  }
  Send(s);
}

void KickTest::Flush()
{
  gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
}

std::vector<uint32_t> KickTest::IndexedLabels(const RecordedDraw& d)
{
  std::vector<uint32_t> labels;
  for (uint16_t i : d.indices)
    labels.push_back(i < d.vertices.size() ? d.vertices[i].Z : 0xDEAD);
  return labels;
}

std::vector<uint32_t> KickTest::QueuedLabels() const
{
  std::vector<uint32_t> labels;
  for (uint32_t i = 0; i < gs->vertex_queue->tail; i++)
    labels.push_back(gs->vertex_queue->buffer[i].Z);
  return labels;
}

std::vector<uint32_t> KickTest::Reasons() const
{
  std::vector<uint32_t> r;
  for (const RecordedDraw& d : gs->draws)
    r.push_back(d.reason);
  return r;
}
