#include "platform/hidraw/HidRaw.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(HidDescriptor, TheTopLevelUsageIntroducesTheFirstCollection)
{
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool ok;
    std::uint16_t page, usage;
  };
  const Case cases[] = {
      {"game pad", {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x01, 0xC0}, true, 1, 5},
      {"keyboard", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01}, true, 1, 6},
      {"two-byte usage page", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01}, true, 0xFF00, 1},
      {"extended usage carries the page", {0x0B, 0x05, 0x00, 0x01, 0x00, 0xA1, 0x01}, true, 1, 5},
      {"long item skipped", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x01, 0x09, 0x05, 0xA1, 0x01}, true, 1, 5},
      {"a main item ends the usage", {0x05, 0x01, 0x09, 0x05, 0x81, 0x02, 0xA1, 0x01}, false, 0, 0},
      {"no usage", {0x05, 0x01, 0xA1, 0x01}, false, 0, 0},
      {"cut inside an item", {0x05, 0x01, 0x0A, 0x05}, false, 0, 0},
      {"cut long item", {0x05, 0x01, 0xFE}, false, 0, 0},
      {"empty", {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint16_t page = 0, usage = 0;
    ASSERT_EQ(hidraw::topLevelUsage(c.bytes.data(), c.bytes.size(), &page, &usage), c.ok);
    if (c.ok) {
      EXPECT_EQ(page, c.page);
      EXPECT_EQ(usage, c.usage);
    }
  }
}

}  // namespace
