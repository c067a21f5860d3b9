// Raw RGBA captures of chosen fields and the frame-log line of snapshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CaptureRange
{
  uint64_t first;
  uint64_t last;
  uint64_t step;
};

// A comma-separated list of first[-last][/step] items in unsigned decimal; last defaults to first
// and step to 1. False, with `ranges` emptied, for an invalid list.
bool ParseCaptureFields(const char* text, std::vector<CaptureRange>* ranges);
bool CaptureRangesHold(const std::vector<CaptureRange>& ranges, uint64_t field);

// Writes `dir`/field-<field>-<width>x<height>.rgba: width x height RGBA pixels, top row first, no
// header. True when every pixel was written.
bool WriteFieldCapture(const std::string& dir, uint64_t field, uint32_t width, uint32_t height,
                       const std::vector<uint32_t>& pixels);

// Snapshots logged: the first three and every sixtieth.
bool FrameLogWanted(uint64_t sequence);
// 64-bit FNV-1a over the pixels taken as whole 32-bit values, from this log's own basis; counts
// the pixels whose red, green or blue is non-zero.
uint64_t FramePixelHash(const uint32_t* pixels, size_t count, size_t* rgb_nonzero);
// Hashes the first width x height pixels, or all `count` when there are fewer.
void LogSnapshotFrame(uint64_t sequence, uint64_t field, uint32_t width, uint32_t height, const uint32_t* pixels,
                      size_t count);
