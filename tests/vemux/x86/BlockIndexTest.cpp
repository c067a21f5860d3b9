#include "vemux/x86/BlockIndex.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Host code lives nowhere here: the addresses only have to be within reach of the link sites.
class BlockIndexTest : public ::testing::Test
{
protected:
  uintptr_t Host(uint32_t offset) const { return reinterpret_cast<uintptr_t>(m_code.data()) + offset; }
  uintptr_t Stub() const { return Host(0xFF00); }

  // Where a JMP rel32 whose displacement starts at `site` goes.
  static uintptr_t JumpTarget(const uint8_t* site)
  {
    int32_t displacement;
    std::memcpy(&displacement, site, 4);
    return reinterpret_cast<uintptr_t>(site) + 4 + displacement;
  }

  std::vector<uint8_t> m_code = std::vector<uint8_t>(0x10000);
};

TEST_F(BlockIndexTest, LastIndexFindsTheLastRecordAtOrBelow)
{
  BlockIndex index;
  EXPECT_EQ(index.LastIndex(0x1000), -1);
  index.Insert(0x2000, Host(0));
  EXPECT_EQ(index.LastIndex(0x1000), 0); // below the only record
  EXPECT_EQ(index.LastIndex(0x3000), 0);
  index.Insert(0x3000, Host(16));
  index.Insert(0x2000, Host(32)); // after the equal one
  ASSERT_EQ(index.Count(), 3);
  EXPECT_EQ(index[0].hostCode, Host(0));
  EXPECT_EQ(index[1].hostCode, Host(32));
  EXPECT_EQ(index.LastIndex(0x1FFC), 0);
  EXPECT_EQ(index.LastIndex(0x2FFC), 1);
  EXPECT_EQ(index.LastIndex(0x3000), 2);
}

TEST_F(BlockIndexTest, GrowsBy8192WhenTheNextRecordWouldFillIt)
{
  BlockIndex index;
  index.Insert(0, Host(0));
  EXPECT_EQ(index.Capacity(), 8192);
  for (uint32_t i = 1; i < 8191; i++)
    index.Insert(i * 4, Host(0));
  EXPECT_EQ(index.Capacity(), 8192);
  index.Insert(8191 * 4, Host(0)); // the 8192nd
  EXPECT_EQ(index.Capacity(), 16384);
  for (int i = 0; i < index.Count(); i++)
    ASSERT_EQ(index[i].startAddress, static_cast<uint32_t>(i) * 4);
}

TEST_F(BlockIndexTest, LinksFollowBlocksThatComeAndGo)
{
  BlockIndex index;
  index.SetCompileStub(Stub());
  index.Insert(0x1000, Host(0x100));
  uint8_t* inside = &m_code[0x8000];
  uint8_t* exact = &m_code[0x8010];
  index.Link(0x1004, inside); // inside a block, not its start
  index.Link(0x1000, exact);
  EXPECT_EQ(JumpTarget(inside), Stub());
  EXPECT_EQ(JumpTarget(exact), Host(0x100));
  index.Add(0x1004, Host(0x200));
  EXPECT_EQ(JumpTarget(inside), Host(0x200));
  index.Remove(0, 0);
  EXPECT_EQ(JumpTarget(exact), Stub());
  index.Add(0x1000, Host(0x300));
  EXPECT_EQ(JumpTarget(exact), Host(0x300));
}

// A link given its own fallback goes there whenever its block is missing: before the block is
// compiled, after each removal and after a reset; links without one share the compile stub.
TEST_F(BlockIndexTest, EachLinkFallsBackToItsOwnCode)
{
  BlockIndex index;
  index.SetCompileStub(Stub());
  uint8_t* first = &m_code[0x8000];
  uint8_t* second = &m_code[0x8010];
  uint8_t* shared = &m_code[0x8020];
  uint8_t* other = &m_code[0x8030];
  index.Link(0x1000, first, Host(0x7000));
  index.Link(0x1000, second, Host(0x7010));
  index.Link(0x1000, shared);
  index.Link(0x2000, other, Host(0x7020));
  const auto expect = [&](uintptr_t a, uintptr_t b, uintptr_t c) {
    EXPECT_EQ(JumpTarget(first), a);
    EXPECT_EQ(JumpTarget(second), b);
    EXPECT_EQ(JumpTarget(shared), c);
    EXPECT_EQ(JumpTarget(other), Host(0x7020));
  };
  expect(Host(0x7000), Host(0x7010), Stub());
  for (uint32_t host : {0x100u, 0x200u})
  {
    SCOPED_TRACE(host);
    index.Add(0x1000, Host(host));
    expect(Host(host), Host(host), Host(host));
    index.Remove(0, 0);
    expect(Host(0x7000), Host(0x7010), Stub());
  }
  // Linked while its block exists, the link still knows its fallback.
  index.Add(0x2000, Host(0x300));
  uint8_t* late = &m_code[0x8040];
  index.Link(0x2000, late, Host(0x7030));
  EXPECT_EQ(JumpTarget(late), Host(0x300));
  index.Remove(0, 0);
  EXPECT_EQ(JumpTarget(late), Host(0x7030));
  EXPECT_EQ(JumpTarget(other), Host(0x7020));
  // A reset forgets the links: a block added after it re-points none of them.
  index.Reset();
  index.Add(0x1000, Host(0x400));
  expect(Host(0x7000), Host(0x7010), Stub());
}

// A jump between parts of one block's code keeps its target while the block stands; removing the
// block points it at its own fallback, and a block added later at that address leaves it there.
TEST_F(BlockIndexTest, InnerJumpsLeaveTheirBlockWhenItGoes)
{
  BlockIndex index;
  index.SetCompileStub(Stub());
  index.Add(0x1000, Host(0x100));
  index.Add(0x2000, Host(0x200));
  uint8_t* round = &m_code[0x110];
  uint8_t* other = &m_code[0x210];
  uint8_t* runsOn = &m_code[0x120];
  std::memcpy(round, "\x00\x00\x00\x00", 4); // to the next instruction
  std::memcpy(other, "\x00\x00\x00\x00", 4);
  std::memcpy(runsOn, "\x0F\x1F\x44\x00\x00", 5);
  index.GuardInnerJump(0x1000, round, Host(0x180));
  index.GuardInnerJump(0x2000, other, Host(0x280));
  index.GuardInnerFallThrough(0x1000, runsOn, Host(0x190));
  EXPECT_EQ(JumpTarget(round), Host(0x114));
  index.Remove(0, 0);
  EXPECT_EQ(JumpTarget(round), Host(0x180));
  EXPECT_EQ(JumpTarget(other), Host(0x214));
  // The NOP became a jump to its way out.
  EXPECT_EQ(runsOn[0], 0xE9);
  EXPECT_EQ(JumpTarget(runsOn + 1), Host(0x190));
  std::memcpy(round, "\x00\x00\x00\x00", 4);
  index.Add(0x1000, Host(0x300));
  index.Remove(0, 0);
  EXPECT_EQ(JumpTarget(round), Host(0x114));
  index.Reset();
  index.Add(0x2000, Host(0x400));
  index.Remove(0, 0);
  EXPECT_EQ(JumpTarget(other), Host(0x214));
}

// A block with a carried entry: the links that bring what it needs (in the same host registers)
// go there, the others to its start; it is forgotten when the block goes or another one comes.
TEST_F(BlockIndexTest, LinksCarryingWhatABlockNeedsTakeItsCarriedEntry)
{
  const auto carrying = [](std::initializer_list<std::pair<int, int>> held) {
    CarriedRegs regs;
    for (const auto& [host, guest] : held)
      regs.guestOf[host] = static_cast<uint8_t>(guest);
    return regs;
  };
  BlockIndex index;
  index.SetCompileStub(Stub());
  uint8_t* both = &m_code[0x8000];
  uint8_t* moreToo = &m_code[0x8010];
  uint8_t* elsewhere = &m_code[0x8020];
  uint8_t* one = &m_code[0x8030];
  uint8_t* none = &m_code[0x8040];
  index.Link(0x1000, both, Host(0x7000), carrying({{6, 4}, {7, 5}}));
  index.Link(0x1000, moreToo, Host(0x7000), carrying({{6, 4}, {7, 5}, {12, 9}}));
  index.Link(0x1000, elsewhere, Host(0x7000), carrying({{6, 5}, {7, 4}}));
  index.Link(0x1000, one, Host(0x7000), carrying({{6, 4}}));
  index.Link(0x1000, none, Host(0x7000));

  // Of the registers asked for, the most any one link brings.
  const CarriedRegs most = index.MostCarried(0x1000, (1u << 4) | (1u << 5));
  EXPECT_EQ(most.GuestMask(), (1u << 4) | (1u << 5));
  EXPECT_EQ(most.guestOf[6], 4);
  EXPECT_EQ(most.guestOf[12], 0);
  EXPECT_TRUE(index.MostCarried(0x1000, 1u << 20).Empty());
  EXPECT_TRUE(index.MostCarried(0x2000, ~0u).Empty());

  const auto expect = [&](uintptr_t carried, uintptr_t plain) {
    EXPECT_EQ(JumpTarget(both), carried);
    EXPECT_EQ(JumpTarget(moreToo), carried);
    EXPECT_EQ(JumpTarget(elsewhere), plain);
    EXPECT_EQ(JumpTarget(one), plain);
    EXPECT_EQ(JumpTarget(none), plain);
  };
  index.Add(0x1000, Host(0x100));
  index.SetCarriedEntry(0x1000, Host(0x120), most);
  expect(Host(0x120), Host(0x100));
  uint8_t* late = &m_code[0x8050];
  index.Link(0x1000, late, Host(0x7000), carrying({{7, 5}, {6, 4}, {3, 1}}));
  EXPECT_EQ(JumpTarget(late), Host(0x120));

  index.Add(0x1000, Host(0x200)); // the block compiled again, without the entry so far
  expect(Host(0x200), Host(0x200));
  index.SetCarriedEntry(0x1000, Host(0x220), most);
  index.Remove(0, 1);
  expect(Host(0x7000), Host(0x7000));
  index.Add(0x1000, Host(0x300));
  expect(Host(0x300), Host(0x300));
  index.Link(0x1000, late, Host(0x7000), carrying({{6, 4}, {7, 5}}));
  EXPECT_EQ(JumpTarget(late), Host(0x300));
}

// Seeded operations against a model kept here; after every step the records, lookups and every
// link's displacement agree with it. At the end objdump decodes the link sites as jumps.
TEST_F(BlockIndexTest, SeededOperationsAgreeWithAModel)
{
  BlockIndex index;
  index.SetCompileStub(Stub());
  std::multimap<uint32_t, uintptr_t> blocks;
  struct ModelLink
  {
    uint32_t start;
    uint8_t* site;
    uintptr_t fallback;
    uintptr_t target;
  };
  std::vector<ModelLink> links;
  uint8_t* sites = &m_code[0x8000];
  const int maxLinks = 0x7F00 / 5;

  std::mt19937 random(105);
  auto address = [&] { return static_cast<uint32_t>(random() % 48) * 16; };
  for (int step = 0; step < 3000; step++)
  {
    const int op = static_cast<int>(random() % 10);
    if (op < 4)
    {
      const uint32_t start = address();
      const uintptr_t host = Host(static_cast<uint32_t>(random() % 0x7000));
      index.Add(start, host);
      blocks.emplace_hint(blocks.upper_bound(start), start, host);
      for (ModelLink& link : links)
        if (link.start == start)
          link.target = host;
    }
    else if (op < 6 && !blocks.empty())
    {
      const int first = static_cast<int>(random() % blocks.size());
      const int last = first + static_cast<int>(random() % 3 % (blocks.size() - first));
      auto from = std::next(blocks.begin(), first);
      auto to = std::next(blocks.begin(), last + 1);
      for (auto it = from; it != to; ++it)
        for (ModelLink& link : links)
          if (link.start == it->first)
            link.target = link.fallback;
      blocks.erase(from, to);
      index.Remove(first, last);
    }
    else if (op < 8 && static_cast<int>(links.size()) < maxLinks)
    {
      const uint32_t start = address();
      uint8_t* site = sites + links.size() * 5;
      site[0] = 0xE9;
      // Half the links have their own fallback, the rest the compile stub.
      uintptr_t fallback = Stub();
      if (random() % 2)
      {
        fallback = Host(0x7000 + static_cast<uint32_t>(random() % 0x800));
        index.Link(start, site + 1, fallback);
      }
      else
      {
        index.Link(start, site + 1);
      }
      uintptr_t target = fallback;
      auto equal = blocks.equal_range(start);
      if (equal.first != equal.second)
        target = std::prev(equal.second)->second;
      links.push_back({start, site + 1, fallback, target});
    }
    else
    {
      const uint32_t probe = address() + static_cast<uint32_t>(random() % 16);
      int expected = -1;
      if (!blocks.empty())
      {
        const auto above = blocks.upper_bound(probe);
        expected = above == blocks.begin() ? 0 : static_cast<int>(std::distance(blocks.begin(), above)) - 1;
      }
      ASSERT_EQ(index.LastIndex(probe), expected) << "step " << step;
    }

    ASSERT_EQ(index.Count(), static_cast<int>(blocks.size())) << "step " << step;
    int i = 0;
    for (const auto& [start, host] : blocks)
    {
      ASSERT_EQ(index[i].startAddress, start) << "step " << step;
      ASSERT_EQ(index[i].hostCode, host) << "step " << step;
      i++;
    }
    for (const ModelLink& link : links)
      ASSERT_EQ(JumpTarget(link.site), link.target) << "step " << step;
  }
  ASSERT_GT(links.size(), 100u);

  // The sites as an independent decoder reads them.
  char path[] = "/tmp/block-index-links-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, sites, links.size() * 5), static_cast<ssize_t>(links.size() * 5));
  close(fd);
  char command[256];
  std::snprintf(command, sizeof(command), "objdump -D -b binary -m i386:x86-64 --adjust-vma=0x%" PRIxPTR " %s",
                reinterpret_cast<uintptr_t>(sites), path);
  FILE* pipe = popen(command, "r");
  ASSERT_NE(pipe, nullptr);
  std::map<uintptr_t, uintptr_t> decoded;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe))
  {
    unsigned long long at = 0;
    unsigned long long to = 0;
    const char* jmp = std::strstr(line, "jmp");
    if (jmp && std::sscanf(line, " %llx:", &at) == 1 && std::sscanf(jmp, "jmp %llx", &to) == 1)
      decoded[at] = to;
  }
  pclose(pipe);
  unlink(path);
  ASSERT_EQ(decoded.size(), links.size());
  for (const ModelLink& link : links)
    EXPECT_EQ(decoded[reinterpret_cast<uintptr_t>(link.site - 1)], link.target);
}

} // namespace
