#include "vemux-gsrunner/BridgeFieldCapture.h"

#include <algorithm>
#include <cstdio>

#include "vemux-gsrunner/BridgeEnvironment.h"

namespace {

// An unsigned decimal at `*text`, advancing past it; false without a digit or on overflow.
bool ReadNumber(const char** text, uint64_t* value)
{
  const char* p = *text;
  if (*p < '0' || *p > '9')
    return false;
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++)
  {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (v > (UINT64_MAX - digit) / 10)
      return false;
    v = v * 10 + digit;
  }
  *value = v;
  *text = p;
  return true;
}

bool ParseItems(const char* p, std::vector<CaptureRange>* ranges)
{
  for (;;)
  {
    CaptureRange r{};
    if (!ReadNumber(&p, &r.first))
      return false;
    r.last = r.first;
    r.step = 1;
    if (*p == '-')
    {
      p++;
      if (!ReadNumber(&p, &r.last) || r.last < r.first)
        return false;
    }
    if (*p == '/')
    {
      p++;
      if (!ReadNumber(&p, &r.step) || r.step == 0)
        return false;
    }
    ranges->push_back(r);
    if (*p == '\0')
      return true;
    if (*p != ',')
      return false;
    p++;
  }
}

}  // namespace

bool ParseCaptureFields(const char* text, std::vector<CaptureRange>* ranges)
{
  ranges->clear();
  if (!text || !ParseItems(text, ranges))
  {
    ranges->clear();
    return false;
  }
  return true;
}

bool CaptureRangesHold(const std::vector<CaptureRange>& ranges, uint64_t field)
{
  for (const CaptureRange& r : ranges)
  {
    if (field >= r.first && field <= r.last && (field - r.first) % r.step == 0)
      return true;
  }
  return false;
}

bool WriteFieldCapture(const std::string& dir, uint64_t field, uint32_t width, uint32_t height,
                       const std::vector<uint32_t>& pixels)
{
  const size_t count = static_cast<size_t>(width) * height;
  if (pixels.size() < count)
    return false;
  char name[96];
  std::snprintf(name, sizeof(name), "/field-%llu-%ux%u.rgba", static_cast<unsigned long long>(field), width, height);
  std::FILE* file = std::fopen((dir + name).c_str(), "wb");
  if (!file)
    return false;
  const bool written = std::fwrite(pixels.data(), sizeof(uint32_t), count, file) == count;
  // A failed flush at close loses pixels as surely as a short write.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

bool FrameLogWanted(uint64_t sequence)
{
  return sequence < 3 || sequence % 60 == 0;
}

uint64_t FramePixelHash(const uint32_t* pixels, size_t count, size_t* rgb_nonzero)
{
  uint64_t h = 0x14650fb0739d0383ull;
  size_t nonzero = 0;
  for (size_t i = 0; i < count; i++)
  {
    nonzero += (pixels[i] & 0xFFFFFF) != 0 ? 1 : 0;
    h = (h ^ pixels[i]) * 0x100000001b3ull;
  }
  *rgb_nonzero = nonzero;
  return h;
}

void LogSnapshotFrame(uint64_t sequence, uint64_t field, uint32_t width, uint32_t height, const uint32_t* pixels,
                      size_t count)
{
  size_t nonzero = 0;
  const uint64_t h = FramePixelHash(pixels, std::min(count, static_cast<size_t>(width) * height), &nonzero);
  PrintBridgeLine("[vemux-gs-bridge:frame] seq=%llu field=%llu size=%ux%u rgb-nonzero=%zu hash=%016llx\n",
                  static_cast<unsigned long long>(sequence), static_cast<unsigned long long>(field), width, height,
                  nonzero, static_cast<unsigned long long>(h));
}
