#include "common/MD5Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Hex(const uint8_t digest[16])
{
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; i++)
  {
    text.push_back(digits[digest[i] >> 4]);
    text.push_back(digits[digest[i] & 15]);
  }
  return text;
}

std::string DigestInPieces(const std::vector<uint8_t>& data, size_t piece)
{
  MD5Context md5;
  for (size_t at = 0; at < data.size(); at += piece)
    md5.AddBytes(data.data() + at, static_cast<uint32_t>(std::min(piece, data.size() - at)));
  uint8_t digest[16];
  md5.Finish(digest);
  return Hex(digest);
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed)
{
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes)
    b = static_cast<uint8_t>(rng());
  return bytes;
}

} // namespace

TEST(MD5, MatchesTheRfc1321TestSuite)
{
  struct Case { std::string_view text; const char* digest; };
  const Case cases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    const std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
    for (size_t piece : {1, 63, 64, 1000})
      EXPECT_EQ(DigestInPieces(bytes, piece), c.digest);
  }

  MD5Context md5;
  md5.AddBytes("abc", 3);
  md5.Restart();
  uint8_t digest[16];
  md5.Finish(digest);
  EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

// Every length around the padding boundaries (55, 56, 64, 120 bytes, ...) and one long file,
// fed whole and in pieces, must agree with md5sum on the same bytes.
TEST(MD5, AgreesWithMd5sumOnGeneratedFiles)
{
  char dir_template[] = "/tmp/vemux-md5-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;

  std::map<std::string, std::vector<uint8_t>> files;
  for (size_t length = 0; length <= 130; length++)
    files["len" + std::to_string(length)] = RandomBytes(length, static_cast<unsigned>(length));
  files["long"] = RandomBytes(3 * 1024 * 1024 + 37, 99);
  for (const auto& [name, bytes] : files)
  {
    std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
  }

  const std::string command = "cd " + dir + " && md5sum *";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char digest[33], name[64];
  size_t checked = 0;
  while (std::fscanf(pipe, "%32s %63s", digest, name) == 2)
  {
    SCOPED_TRACE(name);
    const auto& bytes = files.at(name);
    EXPECT_EQ(DigestInPieces(bytes, bytes.size() + 1), digest);
    EXPECT_EQ(DigestInPieces(bytes, 63), digest);
    EXPECT_EQ(DigestInPieces(bytes, 64), digest);
    checked++;
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(checked, files.size());
  std::system(("rm -rf " + dir).c_str());
}
