// Whole ffmpeg streams through the test movie player: BDEC's planes against ffmpeg's own decoding
// (the two inverse DCTs differ within the IEEE 1180 tolerance), and the same output, byte for
// byte, whether the input FIFO is fed whole, in random chunks or a quadword at a time, and at
// every vector level; and the colour conversion against ffmpeg's own.
#include "CaseFile.h"
#include "IpuFixture.h"
#include "IpuLevels.h"
#include "IpuMoviePlayer.h"


#include <cstdio>
#include <cstdlib>

namespace {

struct StreamCase
{
  const char* name;
  int max_difference;
  double max_mean;
};

// Two IEEE 1180 inverse DCTs: within 2 and a mean below 0.05 for intra pictures, within 3 and
// below 0.1 once P pictures add residuals. ffmpeg applies MPEG-2 mismatch control to every block
// and the IPU applies none, so the small MPEG-2 pictures differ a little more on average (about
// 0.063 measured; P pictures: 4 and 0.115); MPEG-1 has no mismatch control on either side.
constexpr double kMpeg2IntraMean = 0.07;
const StreamCase kStreams[] = {
  {"m2-64x48", 2, kMpeg2IntraMean},
  {"m2-320x240", 2, 0.05},
  {"m2-intra-vlc", 2, kMpeg2IntraMean},
  {"m2-alternate-scan", 2, kMpeg2IntraMean},
  {"m2-non-linear", 2, kMpeg2IntraMean},
  {"m2-dc9", 2, kMpeg2IntraMean},
  {"m2-dc10", 2, 0.05},
  {"m2-field-dct", 2, kMpeg2IntraMean},
  {"m2-intra-matrix", 2, kMpeg2IntraMean},
  {"m2-mixed", 2, 0.05},
  {"m1-64x48", 2, 0.05},
  {"m1-320x240", 2, 0.05},
  {"m2-pframes", 4, 0.13},
  {"m1-pframes", 3, 0.1},
};

class IpuStreamTest : public IpuTest
{
};

TEST_F(IpuStreamTest, BdecPlanesMatchFfmpegWholeAndSplit)
{
  for (const StreamCase& s : kStreams)
  {
    SCOPED_TRACE(s.name);
    const std::string base = std::string(IPU_STREAMS_DIR) + "/" + s.name;
    const std::vector<uint8_t> stream = ReadBinaryFile(base + ".m2v");
    const std::vector<uint8_t> reference = ReadBinaryFile(base + ".yuv");
    ASSERT_FALSE(stream.empty());
    std::vector<IpuPicture> pictures;
    std::string error;
    ASSERT_TRUE(IpuMoviePlayer(stream, 0).DecodeWithBdec(&pictures, &error)) << error;
    ASSERT_FALSE(pictures.empty());
    const size_t frame_size = pictures[0].width * pictures[0].height * 3 / 2;
    ASSERT_EQ(reference.size(), frame_size * pictures.size());
    int worst = 0;
    uint64_t total = 0;
    for (size_t f = 0; f < pictures.size(); f++)
    {
      std::vector<uint8_t> mine = pictures[f].y;
      mine.insert(mine.end(), pictures[f].cb.begin(), pictures[f].cb.end());
      mine.insert(mine.end(), pictures[f].cr.begin(), pictures[f].cr.end());
      for (size_t i = 0; i < frame_size; i++)
      {
        const int d = std::abs(mine[i] - reference[f * frame_size + i]);
        worst = std::max(worst, d);
        total += static_cast<uint64_t>(d);
      }
    }
    EXPECT_LE(worst, s.max_difference);
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(reference.size()), s.max_mean);

    // Random chunks of 1-8 quadwords, a quadword at a time, and every vector level's worker.
    struct Split
    {
      uint32_t seed, max_chunk;
      const IpuLevel* level;
    };
    const std::vector<IpuLevel> levels = AvailableIpuLevels();
    std::vector<Split> splits = {{1, 8, nullptr}, {2, 8, nullptr}, {3, 1, nullptr}};
    for (const IpuLevel& level : levels)
      splits.push_back({0, 8, &level});
    for (const Split& split_case : splits)
    {
      SCOPED_TRACE(split_case.level ? split_case.level->name : "chunks");
      SCOPED_TRACE(split_case.seed);
      SetUp();
      std::vector<IpuPicture> split;
      IpuMoviePlayer player(stream, split_case.seed, split_case.max_chunk);
      if (split_case.level)
        player.SetWorker(split_case.level->worker);
      ASSERT_TRUE(player.DecodeWithBdec(&split, &error)) << error;
      ASSERT_EQ(split.size(), pictures.size());
      for (size_t f = 0; f < split.size(); f++)
      {
        EXPECT_EQ(split[f].y, pictures[f].y);
        EXPECT_EQ(split[f].cb, pictures[f].cb);
        EXPECT_EQ(split[f].cr, pictures[f].cr);
      }
    }
  }
}

// The conversion kernel, checked against the conversion model, applied to BDEC's planes.
std::vector<uint8_t> ConvertPlanes(const IpuPicture& picture)
{
  std::vector<uint8_t> rgba(picture.width * picture.height * 4);
  for (uint32_t my = 0; my < picture.height / 16; my++)
  {
    for (uint32_t mx = 0; mx < picture.width / 16; mx++)
    {
      for (uint32_t y = 0; y < 16; y++)
      {
        std::memcpy(ipuDecoder.mb8.Y[y], &picture.y[(my * 16 + y) * picture.width + mx * 16], 16);
        if (y < 8)
        {
          std::memcpy(ipuDecoder.mb8.Cb[y], &picture.cb[(my * 8 + y) * picture.width / 2 + mx * 8], 8);
          std::memcpy(ipuDecoder.mb8.Cr[y], &picture.cr[(my * 8 + y) * picture.width / 2 + mx * 8], 8);
        }
      }
      isa_sse4::ipuCscToRgb32();
      for (uint32_t y = 0; y < 16; y++)
        std::memcpy(&rgba[4 * ((my * 16 + y) * picture.width + mx * 16)], ipuDecoder.rgb32[y * 16], 64);
    }
  }
  return rgba;
}

TEST_F(IpuStreamTest, IdecPixelsAreTheConvertedBdecPlanesWholeAndSplit)
{
  for (const StreamCase& s : kStreams)
  {
    if (std::string(s.name).find("pframes") != std::string::npos)
      continue;
    SCOPED_TRACE(s.name);
    const std::vector<uint8_t> stream = ReadBinaryFile(std::string(IPU_STREAMS_DIR) + "/" + s.name + ".m2v");
    std::vector<IpuPicture> planes, pictures;
    std::string error;
    ASSERT_TRUE(IpuMoviePlayer(stream, 0).DecodeWithBdec(&planes, &error)) << error;
    for (uint32_t seed : {0u, 3u})
    {
      SCOPED_TRACE(seed);
      SetUp();
      pictures.clear();
      ASSERT_TRUE(IpuMoviePlayer(stream, seed).DecodeWithIdec(&pictures, &error)) << error;
      ASSERT_EQ(pictures.size(), planes.size());
      for (size_t f = 0; f < pictures.size(); f++)
        EXPECT_EQ(pictures[f].rgba, ConvertPlanes(planes[f])) << "picture " << f;
    }
  }
}

// A second witness of the colour matrix: the conversion of ffmpeg's own decoded planes against
// ffmpeg's BT.601 limited-range rgb24 conversion of them (swscale with accurate rounding and each
// chroma sample given to its 2 x 2 pixels, flags in make-ipu-streams.sh), within 2 per channel.
// Pixels whose Y is below 16 are left out: the IPU reads them as black (Y 16) and ffmpeg carries
// them on below black, up to 10 apart here; they are a small part of each picture (about 1%).
TEST_F(IpuStreamTest, ConversionOfFfmpegPlanesMatchesFfmpegRgb)
{
  for (const char* name : {"m2-320x240", "m1-320x240"})
  {
    SCOPED_TRACE(name);
    const std::string base = std::string(IPU_STREAMS_DIR) + "/" + name;
    const std::vector<uint8_t> planes = ReadBinaryFile(base + ".yuv");
    const std::vector<uint8_t> rgb = ReadBinaryFile(base + ".rgb");
    IpuPicture picture;
    picture.width = 320;
    picture.height = 240;
    const size_t pixels = picture.width * picture.height;
    const size_t frames = rgb.size() / (3 * pixels);
    ASSERT_GT(frames, 0u);
    ASSERT_EQ(planes.size(), frames * pixels * 3 / 2);
    int worst = 0;
    uint64_t total = 0, compared = 0, excluded = 0;
    for (size_t f = 0; f < frames; f++)
    {
      const auto frame = planes.begin() + static_cast<ptrdiff_t>(f * pixels * 3 / 2);
      picture.y.assign(frame, frame + static_cast<ptrdiff_t>(pixels));
      picture.cb.assign(frame + static_cast<ptrdiff_t>(pixels), frame + static_cast<ptrdiff_t>(pixels * 5 / 4));
      picture.cr.assign(frame + static_cast<ptrdiff_t>(pixels * 5 / 4), frame + static_cast<ptrdiff_t>(pixels * 3 / 2));
      const std::vector<uint8_t> rgba = ConvertPlanes(picture);
      for (size_t i = 0; i < pixels; i++)
      {
        if (picture.y[i] < 16)
        {
          excluded++;
          continue;
        }
        for (size_t c = 0; c < 3; c++)
        {
          const int d = std::abs(rgba[4 * i + c] - rgb[3 * (f * pixels + i) + c]);
          worst = std::max(worst, d);
          total += static_cast<uint64_t>(d);
          compared++;
        }
      }
    }
    EXPECT_LE(worst, 2);
    // Rounding alone: about 0.15 measured (0.43 without the conversion's rounding half).
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(compared), 0.25);
    EXPECT_LT(excluded * 50, frames * pixels) << excluded << " pixels below black";
  }
}

} // namespace
