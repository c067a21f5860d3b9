// RunEETiming: drives the EE's event test for a number of emulated cycles with a fake IOP and
// prints what the guest would have seen: the count of each INTC line raised, the vertical blank
// starts, guestFrameCount and the vsyncs the GS thread received.
//
//   RunEETiming [--seconds S | --cycles N] [--seed N] [--step N] [--mode N] [--progressive]
//               [--sync-off] [--timer T,MODE,TARGET]...
//
// --timer sets timer T (0-3) up with the mode and target register values (decimal or 0x hex).
#include "vemux/RunEETiming/EETimingRun.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t kEeCyclesPerSecond = 294912000;

bool ParseNumber(const char* text, uint64_t* value)
{
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 0);
  return errno == 0 && end != text && *end == '\0';
}

bool ParseTimer(const char* text, EETimingOptions* options)
{
  uint64_t fields[3];
  std::string rest = text;
  for (int i = 0; i < 3; i++)
  {
    const size_t comma = i < 2 ? rest.find(',') : rest.size();
    if (comma == std::string::npos || !ParseNumber(rest.substr(0, comma).c_str(), &fields[i]) ||
        fields[i] > 0xFFFFFFFF)
      return false;
    rest = i < 2 ? rest.substr(comma + 1) : std::string();
  }
  if (fields[0] > 3)
    return false;
  options->timers[fields[0]] = {true, static_cast<uint32_t>(fields[1]), static_cast<uint32_t>(fields[2])};
  return true;
}

int Usage()
{
  std::fprintf(stderr, "usage: RunEETiming [--seconds S | --cycles N] [--seed N] [--step N] [--mode N] "
                       "[--progressive] [--sync-off] [--timer T,MODE,TARGET]...\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  EETimingOptions options;
  for (int i = 1; i < argc; i++)
  {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    uint64_t number = 0;
    if (arg == "--progressive")
      options.interlaced = false;
    else if (arg == "--sync-off")
      options.sync_off = true;
    else if (!value)
      return Usage();
    else if (arg == "--timer" && ParseTimer(value, &options))
      i++;
    else if (arg != "--timer" && ParseNumber(value, &number))
    {
      i++;
      if (arg == "--seconds")
        options.cycles = number * kEeCyclesPerSecond;
      else if (arg == "--cycles")
        options.cycles = number;
      else if (arg == "--seed")
        options.seed = number;
      else if (arg == "--step" && number > 0 && number <= 0xFFFFFFFF)
        options.max_step = static_cast<uint32_t>(number);
      else if (arg == "--mode" && number <= 0xFFFFFFFF)
        options.video_mode = static_cast<uint32_t>(number);
      else
        return Usage();
    }
    else
    {
      return Usage();
    }
  }

  const EETimingResult result = RunEETiming(options);
  for (size_t line = 0; line < result.intc_raised.size(); line++)
    std::printf("intc %zu %llu\n", line, static_cast<unsigned long long>(result.intc_raised[line]));
  std::printf("vblank-starts %llu\n", static_cast<unsigned long long>(result.vblank_starts));
  std::printf("guest-frames %u\n", result.guest_frame_count);
  std::printf("gs-vsyncs %llu\n", static_cast<unsigned long long>(result.gs_vsyncs));
  return 0;
}
