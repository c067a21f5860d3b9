#include "common/SharedMemoryMappingArea.h"

#include "common/Assertions.h"
#include "common/Error.h"
#include "common/Logger.h"

#include "common/OutputCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using FreeRanges = SharedMemoryMappingArea::FreeRanges;

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
constexpr size_t kAreaPages = 16;
constexpr size_t kFilePages = 4;

constexpr PageAccess kReadWrite{true, true, false};

// One line of /proc/self/maps.
struct MapsLine
{
  std::string permissions; // "rw-s", "---p", ...
  std::string path; // "/memfd:name (deleted)", or empty
};

// The kernel's view of the mapping that holds `address`; empty permissions when none does. The
// kernel joins neighbouring reservations, so a free range may be part of a larger mapping.
MapsLine MappingAt(const void* address)
{
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  while (std::getline(maps, line))
  {
    uintptr_t start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) != 2 || at < start || at >= end)
      continue;
    std::istringstream fields(line);
    std::string range, offset, device, inode;
    MapsLine result;
    fields >> range >> result.permissions >> offset >> device >> inode;
    std::getline(fields >> std::ws, result.path);
    return result;
  }
  return {};
}

// A shared-memory file whose page n is filled with the byte 'A' + n.
class SharedMemoryFile
{
public:
  SharedMemoryFile() : m_fd(memfd_create("vemux-mapping-test", MFD_CLOEXEC))
  {
    std::vector<char> bytes(kFilePages * kPage);
    for (size_t page = 0; page < kFilePages; page++)
      std::memset(bytes.data() + page * kPage, 'A' + static_cast<int>(page), kPage);
    if (m_fd < 0 || write(m_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "cannot create the shared memory file";
  }
  ~SharedMemoryFile() { close(m_fd); }
  int fd() const { return m_fd; }

private:
  int m_fd;
};

// Free ranges given in pages, in bytes.
FreeRanges Pages(const FreeRanges& ranges)
{
  FreeRanges in_bytes;
  for (const auto& [start, end] : ranges)
    in_bytes.emplace(start * kPage, end * kPage);
  return in_bytes;
}

class SharedMemoryMappingAreaTest : public testing::Test
{
protected:
  void SetUp() override
  {
    Error error;
    area = SharedMemoryMappingArea::Create(kAreaPages * kPage, &error);
    ASSERT_TRUE(area) << error.description;
  }

  uint8_t* At(size_t page) const { return area->BasePointer() + page * kPage; }
  uint8_t* MapPages(size_t page, size_t pages, size_t file_page = 0, PageAccess access = kReadWrite)
  {
    return area->Map(file.fd(), file_page * kPage, At(page), pages * kPage, access);
  }
  uint8_t* MapPagesOf(int fd, size_t page, size_t pages)
  {
    return area->Map(fd, 0, At(page), pages * kPage, kReadWrite);
  }
  bool ReleasePages(size_t page, size_t pages) { return area->ReleaseView(At(page), pages * kPage, true); }

  SharedMemoryFile file;
  std::unique_ptr<SharedMemoryMappingArea> area;
};

} // namespace

TEST_F(SharedMemoryMappingAreaTest, NewAreaIsOneReservedFreeRange)
{
  EXPECT_EQ(area->FreePlaceholders(), Pages({{0, kAreaPages}}));
  EXPECT_EQ(area->MappedBytes(), 0u);
  EXPECT_EQ(MappingAt(area->BasePointer()).permissions, "---p");
  EXPECT_EQ(area->FindPlaceholder(kAreaPages * kPage - 1), area->FreePlaceholders().begin());
  EXPECT_EQ(area->FindPlaceholder(kAreaPages * kPage), area->FreePlaceholders().end());

  Error error;
  EXPECT_FALSE(SharedMemoryMappingArea::Create(kPage + 1, &error));
  EXPECT_FALSE(error.description.empty());
}

// Mapping splits the free range around the mapping; releasing merges it back.
TEST_F(SharedMemoryMappingAreaTest, MappingSplitsAndReleasingMergesTheFreeRanges)
{
  struct Case { const char* name; size_t page, pages; FreeRanges free_pages; };
  const Case cases[] = {
    {"whole area", 0, kAreaPages, {}},
    {"at the start", 0, 2, {{2, kAreaPages}}},
    {"at the end", 14, 2, {{0, 14}}},
    {"in the middle", 5, 3, {{0, 5}, {8, kAreaPages}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(area->Map(-1, 0, At(c.page), c.pages * kPage, kReadWrite), At(c.page));
    EXPECT_EQ(area->FreePlaceholders(), Pages(c.free_pages));
    EXPECT_EQ(area->MappedBytes(), c.pages * kPage);
    EXPECT_EQ(MappingAt(At(c.page)).permissions, "rw-p");
    EXPECT_TRUE(area->ReleaseView(At(c.page), c.pages * kPage, false));
    EXPECT_EQ(area->FreePlaceholders(), Pages({{0, kAreaPages}}));
    EXPECT_EQ(area->MappedBytes(), 0u);
    EXPECT_EQ(MappingAt(area->BasePointer()).permissions, "---p") << "the reservation is whole again";
  }
}

TEST_F(SharedMemoryMappingAreaTest, ReleasingJoinsOnlyTheFreeNeighbours)
{
  ASSERT_TRUE(MapPages(0, 1));
  ASSERT_TRUE(MapPages(1, 1));
  ASSERT_TRUE(MapPages(4, 2));
  ASSERT_TRUE(MapPages(15, 1));
  EXPECT_EQ(area->FreePlaceholders(), Pages({{2, 4}, {6, 15}}));

  // Between two free ranges: one range covers all three.
  ASSERT_TRUE(ReleasePages(4, 2));
  EXPECT_EQ(area->FreePlaceholders(), Pages({{2, 15}}));
  // At offset 0 with a mapping to its right: a range of its own.
  ASSERT_TRUE(ReleasePages(0, 1));
  EXPECT_EQ(area->FreePlaceholders(), Pages({{0, 1}, {2, 15}}));
  // The last pages of the area: joined on the left only.
  ASSERT_TRUE(ReleasePages(15, 1));
  EXPECT_EQ(area->FreePlaceholders(), Pages({{0, 1}, {2, kAreaPages}}));
  ASSERT_TRUE(ReleasePages(1, 1));
  EXPECT_EQ(area->FreePlaceholders(), Pages({{0, kAreaPages}}));
  EXPECT_EQ(area->MappedBytes(), 0u);
}

// Pages of one mapping go back one part at a time, and neighbouring mappings in one release.
TEST_F(SharedMemoryMappingAreaTest, PartsOfMappingsAndNeighbouringMappingsAreReleased)
{
  ASSERT_TRUE(MapPages(2, 4));
  ASSERT_TRUE(ReleasePages(3, 2));
  EXPECT_EQ(area->FreePlaceholders(), Pages({{0, 2}, {3, 5}, {6, kAreaPages}}));
  EXPECT_EQ(area->MappedBytes(), 2 * kPage);
  EXPECT_EQ(MappingAt(At(2)).permissions, "rw-s");
  EXPECT_EQ(MappingAt(At(3)).permissions, "---p");
  EXPECT_EQ(MappingAt(At(5)).permissions, "rw-s");

  ASSERT_TRUE(MapPages(3, 2));
  ASSERT_TRUE(ReleasePages(2, 4));
  EXPECT_EQ(area->FreePlaceholders(), Pages({{0, kAreaPages}}));
  EXPECT_EQ(area->MappedBytes(), 0u);
}

TEST_F(SharedMemoryMappingAreaTest, TwoViewsShowTheSameBytes)
{
  uint8_t* first = MapPages(2, 2, 1);
  uint8_t* second = MapPages(9, 2, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first[0], 'B');
  EXPECT_EQ(second[kPage], 'C');
  first[123] = 'x';
  second[kPage + 7] = 'y';
  EXPECT_EQ(second[123], 'x');
  EXPECT_EQ(first[kPage + 7], 'y');

  for (const uint8_t* view : {first, second})
  {
    const MapsLine line = MappingAt(view);
    EXPECT_EQ(line.permissions, "rw-s");
    EXPECT_NE(line.path.find("memfd:vemux-mapping-test"), std::string::npos) << line.path;
  }
  EXPECT_TRUE(ReleasePages(2, 2));
  EXPECT_TRUE(ReleasePages(9, 2));
}

TEST_F(SharedMemoryMappingAreaTest, AccessSetsThePageProtection)
{
  struct Case { PageAccess access; const char* permissions; };
  const Case cases[] = {
    {{true, false, true}, "r-xs"},
    {{true, true, true}, "rwxs"},
    {{true, false, false}, "r--s"},
    {{true, true, false}, "rw-s"},
    {{false, true, true}, "---s"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.permissions);
    // Mapped with the access, then changed back and forth with ProtectRange.
    ASSERT_TRUE(MapPages(3, 1, 0, c.access));
    EXPECT_EQ(MappingAt(At(3)).permissions, c.permissions);
    HostPlatform::ProtectRange(At(3), kPage, kReadWrite);
    EXPECT_EQ(MappingAt(At(3)).permissions, "rw-s");
    HostPlatform::ProtectRange(At(3), kPage, c.access);
    EXPECT_EQ(MappingAt(At(3)).permissions, c.permissions);
    ASSERT_TRUE(ReleasePages(3, 1));
  }
}

TEST_F(SharedMemoryMappingAreaTest, ReleasedRangeCanBeMappedAgain)
{
  uint8_t* view = MapPages(6, 1, 0);
  ASSERT_TRUE(view);
  EXPECT_EQ(view[0], 'A');
  ASSERT_TRUE(ReleasePages(6, 1));
  EXPECT_EQ(MappingAt(At(6)).permissions, "---p");
  view = MapPages(6, 1, 3);
  ASSERT_TRUE(view);
  EXPECT_EQ(view[kPage - 1], 'D');
  uint8_t* fresh = area->Map(-1, 0, At(7), kPage, kReadWrite);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh[0], 0);
  EXPECT_TRUE(area->ReleaseView(fresh, kPage, false));
  EXPECT_TRUE(ReleasePages(6, 1));
}

// Whatever makes a map fail, the free ranges, the mapped bytes and the reservation stay as they were.
TEST_F(SharedMemoryMappingAreaTest, FailedMapLeavesTheAreaAsItWas)
{
  ASSERT_TRUE(MapPages(8, 1));
  const FreeRanges before = area->FreePlaceholders();
  const int read_only = memfd_create("vemux-read-only", MFD_CLOEXEC);
  ASSERT_GE(read_only, 0);
  const std::string read_only_path = "/proc/self/fd/" + std::to_string(read_only);
  const int read_only_fd = open(read_only_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only_fd, 0);
  close(read_only);

  Logger::SetConsoleSinkLevel(3);
  struct Case { const char* name; int fd; size_t page, pages; };
  const Case cases[] = {
    {"closed descriptor", 1000, 2, 3},   // refused by the system
    {"file not open for writing", read_only_fd, 2, 3},
    {"over a mapping", file.fd(), 7, 2},
    {"past the end of the area", file.fd(), 15, 2},
    {"outside the area", file.fd(), kAreaPages, 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string log = CaptureOutput([&] { EXPECT_EQ(MapPagesOf(c.fd, c.page, c.pages), nullptr); }).out;
    EXPECT_NE(log.find("(SharedMemoryMappingArea) "), std::string::npos) << log;
    EXPECT_EQ(area->FreePlaceholders(), before);
    EXPECT_EQ(area->MappedBytes(), kPage);
    EXPECT_EQ(MappingAt(At(2)).permissions, "---p");
  }
  Logger::SetConsoleSinkLevel(0);
  close(read_only_fd);
  EXPECT_TRUE(MapPages(2, 3)) << "the range is still free";
  EXPECT_FALSE(area->ReleaseView(At(0), kPage, true)) << "a free range is not a mapping";
  EXPECT_TRUE(ReleasePages(2, 3));
  EXPECT_TRUE(ReleasePages(8, 1));
}

namespace {
std::string g_assertion_report;
AssertionChoice RecordAndIgnore(const char* report_text)
{
  g_assertion_report = report_text;
  return AssertionChoice::Ignore;
}
} // namespace

TEST_F(SharedMemoryMappingAreaTest, DestroyingWithLiveMappingsIsAnAssertion)
{
  ASSERT_TRUE(MapPages(0, 1));
  const AssertionPolicy previous = SetAssertionPolicy(RecordAndIgnore);
  const uint8_t* base = area->BasePointer();
  CaptureOutput([&] { area.reset(); });
  SetAssertionPolicy(previous);
  EXPECT_NE(g_assertion_report.find("No mappings left"), std::string::npos);
  EXPECT_EQ(MappingAt(base).permissions, "") << "the whole range is released anyway";
}
