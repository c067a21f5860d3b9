#include "vemux/GS/Renderers/Common/GSFastList.h"

#include "common/AddressSpaceCap.h"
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

// The list's rules, each as a script of operations: 'P' pushes the value, 'R' removes the slot,
// 'F' brings the slot to the front, 'C' clears. Checked: the slots the pushes got, the order from
// both ends, the ends and the capacity.
TEST(FastList, SlotsOrderAndCapacityFollowTheRules)
{
  struct Op
  {
    char kind;
    int arg;
  };
  struct Case
  {
    const char* name;
    std::vector<Op> ops;
    std::vector<uint16_t> slots;
    std::vector<int> order;
    uint16_t capacity;
  };
  const Case cases[] = {
    {"slots 1, 2, 3, then growth to 8 for slot 4", {{'P', 10}, {'P', 11}, {'P', 12}, {'P', 13}}, {1, 2, 3, 4},
     {13, 12, 11, 10}, 8},
    {"three fit the first block", {{'P', 10}, {'P', 11}, {'P', 12}}, {1, 2, 3}, {12, 11, 10}, 4},
    {"the last slot freed is taken next", {{'P', 1}, {'P', 2}, {'P', 3}, {'R', 2}, {'P', 4}}, {1, 2, 3, 2},
     {4, 3, 1}, 4},
    {"the only element removed", {{'P', 7}, {'R', 1}}, {1}, {}, 4},
    {"the first brought to the front", {{'P', 1}, {'P', 2}, {'P', 3}, {'F', 3}}, {1, 2, 3}, {3, 2, 1}, 4},
    {"the last brought to the front", {{'P', 1}, {'P', 2}, {'P', 3}, {'F', 1}}, {1, 2, 3}, {1, 3, 2}, 4},
    {"growth keeps slots and order", {{'P', 1}, {'P', 2}, {'P', 3}, {'F', 2}, {'P', 4}, {'P', 5}, {'R', 1}},
     {1, 2, 3, 4, 5}, {5, 4, 2, 3}, 8},
    {"clear goes back to four slots", {{'P', 1}, {'P', 2}, {'P', 3}, {'P', 4}, {'P', 5}, {'C', 0}, {'P', 6}},
     {1, 2, 3, 4, 5, 1}, {6}, 4},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    FastList<int> list;
    std::vector<uint16_t> slots;
    for (const Op& op : c.ops)
    {
      switch (op.kind)
      {
        case 'P': slots.push_back(list.PushFront(op.arg)); break;
        case 'R': list.Remove(static_cast<uint16_t>(op.arg)); break;
        case 'F': list.BringToFront(static_cast<uint16_t>(op.arg)); break;
        case 'C': list.Clear(); break;
      }
    }
    EXPECT_EQ(slots, c.slots);
    EXPECT_EQ(FrontToBack(list), c.order);
    std::vector<int> reversed(c.order.rbegin(), c.order.rend());
    EXPECT_EQ(BackToFront(list), reversed);
    EXPECT_EQ(list.size(), c.order.size());
    EXPECT_EQ(list.capacity(), c.capacity);
    if (c.order.empty())
    {
      EXPECT_EQ(list.First(), 0);
      EXPECT_EQ(list.Last(), 0);
    }
    else
    {
      EXPECT_EQ(list.ValueAt(list.First()), c.order.front());
      EXPECT_EQ(list.ValueAt(list.Last()), c.order.back());
    }
  }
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

// A seeded run of pushes, removes, moves to the front and clears against a std::list of (slot,
// value) pairs: after every step the size, both ends and the neighbours of the element touched
// agree with the model, and the whole order in both directions does whenever the list is small,
// every few thousand steps and at the end. The run grows the list to its limit, where an insert is
// refused and leaves the list as it was, and every handle taken on the way stays valid.
TEST(FastList, FollowsAListModelUpToItsLimit)
{
  using Model = std::list<std::pair<uint16_t, uint32_t>>;
  FastList<uint32_t> list;
  Model model;
  std::mt19937 rng(2024);

  const auto whole_order_matches = [&] {
    std::vector<uint32_t> expected;
    for (const auto& e : model)
      expected.push_back(e.second);
    if (FrontToBack(list) != expected)
      return false;
    std::reverse(expected.begin(), expected.end());
    if (BackToFront(list) != expected)
      return false;
    for (const auto& e : model)
    {
      if (list.ValueAt(e.first) != e.second)
        return false;
    }
    return true;
  };
  const auto ends_match = [&](Model::const_iterator touched) {
    if (list.size() != model.size())
      return false;
    if (model.empty())
      return list.First() == 0 && list.Last() == 0;
    if (list.First() != model.front().first || list.Last() != model.back().first)
      return false;
    if (touched == model.end())
      return true;
    const uint16_t prev = touched == model.begin() ? 0 : std::prev(touched)->first;
    const uint16_t next = std::next(touched) == model.end() ? 0 : std::next(touched)->first;
    return list.ValueAt(touched->first) == touched->second && list.PrevOf(touched->first) == prev &&
           list.NextOf(touched->first) == next;
  };

  uint32_t value = 0;
  const auto step = [&](uint32_t op) {
    auto touched = model.cend();
    if (op < 6 || model.empty())
    {
      const uint16_t slot = list.PushFront(++value);
      if (model.size() == FastList<uint32_t>::kMaxElements)
      {
        EXPECT_EQ(slot, 0);
        return;
      }
      EXPECT_NE(slot, 0);
      model.emplace_front(slot, value);
      touched = model.cbegin();
    }
    else
    {
      auto it = std::next(model.begin(), static_cast<ptrdiff_t>(rng() % model.size()));
      if (op < 8)
      {
        list.Remove(it->first);
        model.erase(it);
      }
      else
      {
        list.BringToFront(it->first);
        model.splice(model.begin(), model, it);
        touched = model.cbegin();
      }
    }
    EXPECT_TRUE(ends_match(touched)) << "after op " << op << " at size " << model.size();
  };

  // Small lists, cleared now and then: the whole order after every step.
  for (int i = 0; i < 20000 && !testing::Test::HasFailure(); i++)
  {
    if (rng() % 500 == 0)
    {
      list.Clear();
      model.clear();
      EXPECT_EQ(list.capacity(), 4);
    }
    step(rng() % 10);
    ASSERT_TRUE(whole_order_matches()) << "step " << i;
  }

  // Growth to the limit, mostly pushes, then at the limit where pushes are refused.
  for (int i = 0; model.size() < FastList<uint32_t>::kMaxElements && !testing::Test::HasFailure(); i++)
  {
    step(rng() % 10 < 9 ? 0 : 6 + rng() % 4);
    if (i % 4096 == 0)
    {
      ASSERT_TRUE(whole_order_matches()) << "step " << i;
    }
  }
  EXPECT_EQ(list.capacity(), FastList<uint32_t>::kMaxCapacity);
  ASSERT_TRUE(whole_order_matches());
  {
    IgnoredAssertions assertions;
    for (int i = 0; i < 2000 && !testing::Test::HasFailure(); i++)
      step(rng() % 10 < 8 ? 0 : 6 + rng() % 4);
    EXPECT_FALSE(assertions.reports().empty());
  }
  EXPECT_TRUE(whole_order_matches());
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
    {"bool FastList<(anonymous namespace)::GSTexture *>::Grow() [T = (anonymous namespace)::GSTexture *]",
     "FastList<class {anonymous}::GSTexture *>::Grow"},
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

// The process ends with a message rather than running on without the slots it needs.
TEST(FastList, AFailedBlockAllocationEndsTheProcess)
{
#ifdef VEMUX_SANITIZER_BUILD
  GTEST_SKIP() << "the sanitizers need the address space this test takes away";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Big
  {
    uint8_t bytes[1024];
  };
  EXPECT_DEATH(
    {
      FastList<Big> list;
      const AddressSpaceCap cap(size_t{1} << 20);
      for (int i = 0; i < FastList<Big>::kMaxElements; i++)
        list.PushFront(Big{});
    },
    "FastList: out of memory: cannot allocate [0-9]+ bytes");
}
