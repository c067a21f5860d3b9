#pragma once

#include <chrono>

// Milliseconds that `work()` takes on the steady clock.
template <typename Work>
double Milliseconds(Work&& work)
{
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
