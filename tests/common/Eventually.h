#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

// Polls until the condition holds; false when it still does not after `limit`. The pause between
// polls grows with the time waited, from half a millisecond to at most ten: a short wait ends
// almost at once, and a long one does not spend a processor's tenth on waking up.
template <typename Condition>
bool Eventually(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
  using namespace std::chrono_literals;
  const auto start = std::chrono::steady_clock::now();
  while (!condition())
  {
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited > limit)
      return false;
    std::this_thread::sleep_for(std::clamp<std::chrono::steady_clock::duration>(waited / 8, 500us, 10ms));
  }
  return true;
}
