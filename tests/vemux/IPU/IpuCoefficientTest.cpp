// Block coefficient decoding: DC sizes and prediction, both VLC tables, the escapes of MPEG-1 and
// MPEG-2, dequantisation with saturation and the scans, at every vector level, with the input
// whole and split across a quadword boundary at every bit position (the block suspends and
// resumes to the same coefficients and stream position).
#include "IpuFixture.h"
#include "IpuLevels.h"

#include <utility>

namespace {

struct CoefficientCase
{
  const char* what;
  bool intra;
  uint32_t component;
  int16_t pred;
  int32_t idp;
  int32_t mpeg1;
  int32_t ivf;
  int32_t alternate;
  uint8_t weight;
  const char* bits;
  std::vector<std::pair<int, int16_t>> coefficients; // storage index, value
  uint32_t consumed;
};

const CoefficientCase kCases[] = {
  {"luma DC size 0 keeps the predictor", true, 0, 128, 0, 0, 0, 0, 16, "100 10", {{0, 1024}}, 5},
  {"luma DC size 1, bit 0 is -1", true, 0, 0, 0, 0, 0, 0, 16, "00 0 10", {{0, -8}}, 5},
  {"luma DC size 1, bit 1 is +1", true, 0, 0, 0, 0, 0, 0, 16, "00 1 10", {{0, 8}}, 5},
  {"luma DC size 11 takes 20 bits", true, 0, 0, 0, 0, 0, 0, 16, "111111111 11111111111 10", {{0, 16376}}, 22},
  {"chroma DC size 11 takes 21 bits", true, 2, 0, 0, 0, 0, 0, 16, "1111111111 00000000000 10", {{0, -16376}}, 23},
  {"chroma DC size 0", true, 1, 5, 0, 0, 0, 0, 16, "00 10", {{0, 40}}, 4},
  {"DC precision 10 bits shifts by 1", true, 0, 100, 2, 0, 0, 0, 16, "100 10", {{0, 200}}, 5},
  {"non-intra first 1s is run 0 level 1", false, 0, 0, 0, 0, 0, 0, 16, "1 0 10", {{0, 3}}, 4},
  {"intra AC 10 is end of block", true, 0, 0, 0, 0, 0, 0, 16, "100 10 11 0", {}, 5},
  {"table one: 0110 is end of block", true, 0, 0, 0, 0, 1, 0, 16, "100 0110", {}, 7},
  {"table one is table zero in MPEG-1", true, 0, 0, 0, 1, 1, 0, 16, "100 011 0 10", {{32, 1}}, 9},
  {"table one 0111 is level 3", true, 0, 0, 0, 0, 1, 0, 16, "100 0111 1 0110", {{4, -6}}, 12},
  {"MPEG-2 escape intra", true, 0, 0, 0, 0, 0, 0, 16, "100 000001 000000 111111111111 10", {{4, -2}}, 29},
  {"MPEG-2 escape non-intra", false, 0, 0, 0, 0, 0, 0, 16, "000001 000000 111111111111 10", {{0, -3}}, 26},
  {"MPEG-1 escape 0x80 0x40 is -192", true, 0, 0, 0, 1, 0, 0, 16, "100 000001 000000 10000000 01000000 10",
   {{4, -383}}, 33},
  {"MPEG-1 escape non-intra divides towards zero", false, 0, 0, 0, 1, 0, 0, 16,
   "000001 000000 10000000 01000000 10", {{0, -385}}, 30},
  {"MPEG-1 table level 1, w 8", true, 0, 0, 0, 1, 0, 0, 8, "100 11 0 10", {{4, 1}}, 8},
  {"MPEG-1 table level 1, w 16 oddified to 1", true, 0, 0, 0, 1, 0, 0, 16, "100 11 0 10", {{4, 1}}, 8},
  {"values saturate to 2047 and -2048", true, 0, 0, 0, 0, 0, 0, 16,
   "100 000001 000000 011111111111 000001 000000 100000000000 10", {{4, 2047}, {32, -2048}}, 53},
  {"alternate scan", true, 0, 0, 0, 0, 0, 1, 16, "100 011 0 10", {{8, 2}}, 9},
  {"a run past index 63 ends the block without its level", true, 0, 0, 0, 0, 0, 0, 16, "100 000001 111111", {}, 15},
  {"codes below 0x0010 end the block and take nothing", false, 0, 0, 0, 0, 0, 0, 16, "0000 0000 0000 0001", {},
   0},
  {"a 16-bit code after the first coefficient", false, 0, 0, 0, 0, 0, 0, 16, "1 0 0000 0000 0001 1111 1 10",
   {{0, 3}, {7, -3}}, 21},
};

class IpuCoefficientTest : public IpuTest
{
protected:
  // Decodes the case with its bits starting `start` bits into the stream; with `split`, only the
  // first quadword is there at first and the rest comes after the block suspended.
  void Run(const IpuLevel& level, const CoefficientCase& c, uint32_t start, bool split)
  {
    SetUp();
    Write32(IpuReg::Cmd, start);
    ipuDecoder.dc_dct_pred[c.component] = c.pred;
    ipuDecoder.intra_dc_precision = c.idp;
    ipuDecoder.mpeg1 = c.mpeg1;
    ipuDecoder.intra_vlc_format = c.ivf;
    ipuDecoder.alternate_scan = c.alternate;
    ipuDecoder.quantizer_scale = 2;
    std::fill(std::begin(ipuDecoder.intraQuantMatrix), std::end(ipuDecoder.intraQuantMatrix), c.weight);
    std::fill(std::begin(ipuDecoder.nonIntraQuantMatrix), std::end(ipuDecoder.nonIntraQuantMatrix), c.weight);
    const std::vector<uint8_t> bytes = Bits(c.bits, 64, start);
    auto decode = [&](bool resumed) {
      return c.intra ? level.intraCoefficients(c.component, resumed) : level.nonIntraCoefficients(resumed);
    };
    uint32_t pushed = split ? 1 : 4;
    PushBytes({bytes.begin(), bytes.begin() + 16 * pushed});
    bool done = decode(false);
    if (split && !done)
    {
      EXPECT_EQ(ipuWaitingForInput, 1);
      PushBytes({bytes.begin() + 16, bytes.end()});
      pushed = 4;
      done = decode(true);
    }
    ASSERT_TRUE(done);
    std::vector<std::pair<int, int16_t>> found;
    for (int i = 0; i < 64; i++)
    {
      if (ipuDecoder.dctBlock[i])
        found.emplace_back(i, ipuDecoder.dctBlock[i]);
    }
    EXPECT_EQ(found, c.coefficients);
    EXPECT_EQ(StreamBit(pushed) - start, c.consumed);
    EXPECT_EQ(ipuCommand.resume[3] | ipuCommand.resume[4] | ipuCommand.resume[5], 0);
  }
};

TEST_F(IpuCoefficientTest, BlocksDecodeTheSameWholeAndSplitAtEveryLevel)
{
  for (const IpuLevel& level : AvailableIpuLevels())
  {
    for (const CoefficientCase& c : kCases)
    {
      SCOPED_TRACE(std::string(level.name) + ": " + c.what);
      Run(level, c, 0, false);
      for (uint32_t start = 64; start < 128; start++)
      {
        SCOPED_TRACE(start);
        Run(level, c, start, true);
        if (HasFailure())
          return;
      }
    }
  }
}

} // namespace
