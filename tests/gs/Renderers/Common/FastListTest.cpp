#include "vemux/GS/Renderers/Common/GSFastList.h"

#include "vemux/IgnoredAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <random>
#include <vector>

namespace {

class GSTexture;
struct TargetHeightElem
{
  uint32_t bp, height;
};

template <typename T>
std::vector<T> FrontToBack(FastList<T>& list)
{
  std::vector<T> values;
  for (T& v : list)
    values.push_back(v);
  return values;
}

template <typename T>
std::vector<T> BackToFront(const FastList<T>& list)
{
  std::vector<T> values;
  for (uint16_t s = list.Last(); s != 0; s = list.PrevOf(s))
    values.push_back(list.ValueAt(s));
  return values;
}

// Fills a list to the given number of elements; the values are their insertion numbers.
void Fill(FastList<int>& list, int count)
{
  for (int i = 0; i < count; i++)
    list.PushFront(i);
}

} // namespace

TEST(FastList, HandsOutSlotsInOrderAndGrowsWithoutMovingThem)
{
  FastList<int> list;
  EXPECT_EQ(list.capacity(), 4);
  EXPECT_EQ(list.PushFront(10), 1);
  EXPECT_EQ(list.PushFront(11), 2);
  EXPECT_EQ(list.PushFront(12), 3);
  EXPECT_EQ(list.capacity(), 4);
  EXPECT_EQ(list.PushFront(13), 4);
  EXPECT_EQ(list.capacity(), 8);
  EXPECT_EQ(list.ValueAt(1), 10);
  EXPECT_EQ(list.ValueAt(3), 12);
  EXPECT_EQ(FrontToBack(list), (std::vector<int>{13, 12, 11, 10}));
  EXPECT_EQ(BackToFront(list), (std::vector<int>{10, 11, 12, 13}));
}

TEST(FastList, ReusesTheLastFreedSlotAndEmptiesToTheSentinel)
{
  FastList<int> list;
  list.PushFront(1);
  list.PushFront(2);
  list.PushFront(3);
  list.Remove(2);
  EXPECT_EQ(list.PushFront(4), 2);
  EXPECT_EQ(FrontToBack(list), (std::vector<int>{4, 3, 1}));

  FastList<int> single;
  const uint16_t slot = single.PushFront(7);
  single.Remove(slot);
  EXPECT_TRUE(single.empty());
  EXPECT_EQ(single.First(), 0);
  EXPECT_EQ(single.Last(), 0);
}

TEST(FastList, BringsElementsToTheFront)
{
  FastList<int> list;
  const uint16_t a = list.PushFront(1);
  const uint16_t b = list.PushFront(2);
  const uint16_t c = list.PushFront(3);
  list.BringToFront(c);  // already first
  EXPECT_EQ(FrontToBack(list), (std::vector<int>{3, 2, 1}));
  list.BringToFront(a);  // the last one: the second-to-last becomes last
  EXPECT_EQ(FrontToBack(list), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(list.Last(), b);
  EXPECT_EQ(BackToFront(list), (std::vector<int>{2, 3, 1}));
}

TEST(FastList, WalkMayRemoveOrMoveTheCurrentElement)
{
  FastList<int> list;
  Fill(list, 10);
  for (auto it = list.begin(); it != list.end(); ++it)
  {
    if (*it % 2)
      list.Remove(it.slot());
    else if (*it == 4)
      list.BringToFront(it.slot());
  }
  EXPECT_EQ(FrontToBack(list), (std::vector<int>{4, 8, 6, 2, 0}));
}

// Random operations against a plain list of (slot, value) pairs.
TEST(FastList, MatchesAPlainListOverRandomOperations)
{
  FastList<uint32_t> list;
  std::list<std::pair<uint16_t, uint32_t>> model;
  std::mt19937 rng(19);
  for (uint32_t step = 0; step < 20000; step++)
  {
    const uint32_t op = rng() % 10;
    if (op < 5 || model.empty())
    {
      const uint16_t slot = list.PushFront(step);
      ASSERT_NE(slot, 0);
      ASSERT_TRUE(std::none_of(model.begin(), model.end(), [&](const auto& e) { return e.first == slot; }));
      model.emplace_front(slot, step);
    }
    else
    {
      auto it = std::next(model.begin(), rng() % model.size());
      if (op < 8)
      {
        list.Remove(it->first);
        model.erase(it);
      }
      else
      {
        list.BringToFront(it->first);
        model.splice(model.begin(), model, it);
      }
    }
    ASSERT_EQ(list.size(), model.size());
  }
  std::vector<uint32_t> expected;
  for (const auto& e : model)
    expected.push_back(e.second);
  EXPECT_EQ(FrontToBack(list), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(BackToFront(list), expected);
}

TEST(FastList, GrowsTo65535SlotsThenRefusesWithAReport)
{
  FastList<int> list;
  Fill(list, 32767);
  EXPECT_EQ(list.capacity(), 32768);
  list.PushFront(32767);
  EXPECT_EQ(list.capacity(), 65535);
  Fill(list, FastList<int>::kMaxElements - 32768);
  ASSERT_EQ(list.size(), 65534);
  const uint16_t first = list.First();

  IgnoredAssertions assertions;
  EXPECT_EQ(list.PushFront(-1), 0);
  ASSERT_EQ(assertions.reports().size(), 1u);
  const std::string& report = assertions.reports()[0];
  EXPECT_NE(report.find("GSFastList:220"), std::string::npos) << report;
  EXPECT_NE(report.find("FastList<struct int>::Grow"), std::string::npos) << report;
  EXPECT_NE(report.find("FastList size maxed out at USHRT_MAX (65535) elements, cannot grow futhermore."),
            std::string::npos);

  // The refused value was not stored: the list is as it was and still works.
  EXPECT_EQ(list.size(), 65534);
  EXPECT_EQ(list.capacity(), 65535);
  EXPECT_EQ(list.First(), first);
  EXPECT_EQ(FrontToBack(list).size(), 65534u);
  const uint16_t last = list.Last();
  list.Remove(last);
  EXPECT_EQ(list.PushFront(-2), last);
  EXPECT_EQ(list.ValueAt(list.First()), -2);
}

TEST(FastList, ClearReturnsToFourSlots)
{
  FastList<int> list;
  Fill(list, 100);
  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.capacity(), 4);
  EXPECT_EQ(list.First(), 0);
  EXPECT_EQ(list.PushFront(5), 1);
}

TEST(FastList, NamesTheGrowthFunctionOfEachInstance)
{
  struct Case
  {
    const char* pretty;
    const char* name;
  };
  constexpr Case kCases[] = {
    {"bool FastList<T>::Grow() [with T = GSTexture*]", "FastList<class GSTexture *>::Grow"},
    {"bool FastList<T>::Grow() [with T = GSTextureCache::Source*]", "FastList<class GSTextureCache::Source *>::Grow"},
    {"bool FastList<T>::Grow() [with T = GSTextureCache::TargetHeightElem]",
     "FastList<struct GSTextureCache::TargetHeightElem>::Grow"},
    {"no type here", "FastList::Grow"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(GSFastListGrowFunctionName(c.pretty), c.name);

  // What the compiler writes for this file's own instances.
  auto full_list_report = []<typename T>(FastList<T>& list, const T& value) {
    IgnoredAssertions assertions;
    while (list.PushFront(value) != 0)
    {
    }
    return assertions.reports().at(0);
  };
  FastList<GSTexture*> textures;
  EXPECT_NE(full_list_report(textures, static_cast<GSTexture*>(nullptr)).find("FastList<class {anonymous}::GSTexture *>::Grow"),
            std::string::npos);
  FastList<TargetHeightElem> heights;
  EXPECT_NE(full_list_report(heights, TargetHeightElem{}).find("FastList<struct {anonymous}::TargetHeightElem>::Grow"),
            std::string::npos);
}
