/* A C11 host that loads the bridge library with dlopen and feeds it seeded hostile GIF streams:
 * each seed's stream is cut at random quadwords into submits on paths 1 to 3, interleaved with
 * field ends of random display registers and random picture, readback, local-to-host and
 * local-memory calls. Every call must return (a seed that takes longer than the limit is reported
 * as hung), and after reset_gs the scene must draw exactly again.
 * Usage: BridgeFuzzHost <path of the library> <first seed> [<count> [<seconds per seed> [<extra
 * rasterizer threads>]]]
 * A failing seed is printed with the arguments that replay it: the seed alone, or the run from its
 * first seed where earlier seeds may matter. */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "BridgeHostApi.h"
#include "BridgeHostSetUp.h"
#include "BridgeScene.h"
#include "GifFuzz.h"
#include "GifPackets.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

enum
{
  LocalMemorySize = 0x400000,
  StreamQuadwords = 0x10000
};

static GSBridge* g_bridge;
static uint64_t g_field;
static volatile sig_atomic_t g_seed_running;
static unsigned long long g_seed, g_first_seed;

static uint64_t g_stream[2 * StreamQuadwords];
static uint8_t g_memory[LocalMemorySize];

/* -- Reporting the seed of a hang or a crash from inside a signal handler. -- */

static size_t append_text(char* line, size_t length, size_t size, const char* text)
{
  while (*text && length < size)
    line[length++] = *text++;
  return length;
}

static size_t append_number(char* line, size_t length, size_t size, unsigned long long v)
{
  char digits[24];
  size_t n = 0;
  do
    digits[n++] = (char)('0' + v % 10);
  while ((v /= 10) != 0);
  while (n && length < size)
    line[length++] = digits[--n];
  return length;
}

/* "FAILED: seed N<what>", and the range that replays it: the library keeps some state across
 * reset_gs, so a seed after the first of a run may need the seeds before it. */
static void write_seed_line(const char* what)
{
  char line[256];
  const size_t size = sizeof(line) - 1;
  size_t length = append_text(line, 0, size, "FAILED: seed ");
  length = append_number(line, length, size, g_seed);
  length = append_text(line, length, size, what);
  if (g_seed != g_first_seed)
  {
    length = append_text(line, length, size, " (replay from the run's first seed: ");
    length = append_number(line, length, size, g_first_seed);
    length = append_text(line, length, size, " ");
    length = append_number(line, length, size, g_seed - g_first_seed + 1);
    length = append_text(line, length, size, ")");
  }
  line[length++] = '\n';
  if (write(2, line, length) < 0)
    return;
}

static void on_alarm(int signal_number)
{
  (void)signal_number;
  write_seed_line(": hung (a call did not return within the limit)");
  _exit(3);
}

static void on_crash(int signal_number)
{
  if (g_seed_running)
    write_seed_line(": crashed");
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

/* Sanitizer builds end a process that trips a check with abort(), so the handler above names the
 * seed; plain builds never call these. */
__attribute__((visibility("default"))) const char* __asan_default_options(void);
const char* __asan_default_options(void)
{
  return "abort_on_error=1";
}
__attribute__((visibility("default"))) const char* __ubsan_default_options(void);
const char* __ubsan_default_options(void)
{
  return "abort_on_error=1:print_stacktrace=1";
}

/* Present only in processes that carry a sanitizer runtime, which reports faults itself. */
extern void __sanitizer_print_stack_trace(void) __attribute__((weak));

static void install_handlers(void)
{
  signal(SIGALRM, on_alarm);
  signal(SIGABRT, on_crash);
  if (__sanitizer_print_stack_trace)
    return;
  const int crashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
  for (size_t i = 0; i < sizeof(crashes) / sizeof(crashes[0]); i++)
    signal(crashes[i], on_crash);
}

/* -- One seed. -- */

static void end_field(const GSBridgeFieldRegs* regs, uint32_t parity)
{
  char err[256] = "";
  g_field++;
  expect(api.vsync(g_bridge, regs, g_field, parity, err, sizeof(err)) == 1, "seed %llu: vsync failed: %s", g_seed,
         err);
}

/* Reads every pixel of a picture the library handed out, as a host that shows it would. */
static uint32_t g_pixel_sum;
static void read_picture(const GSBridgeFrame* frame)
{
  if (!frame->pixels)
    return;
  for (uint32_t y = 0; y < frame->height; y++)
    for (uint32_t x = 0; x < frame->stride / 4; x++)
      g_pixel_sum += frame->pixels[(size_t)y * (frame->stride / 4) + x];
}

/* A call a host makes between packets, its arguments drawn at random. */
static void random_call(FuzzRng* rng, const FuzzTransfer* to_host)
{
  char err[256] = "";
  switch (fuzz_below(rng, 10))
  {
    case 0:
    case 1:
    {
      GSBridgeFieldRegs regs;
      fuzz_field_regs(rng, &regs);
      end_field(&regs, fuzz_below(rng, 2));
      break;
    }
    case 2:
    {
      GSBridgeFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.size = sizeof(frame);
      if (api.snapshot(g_bridge, &frame, err, sizeof(err)))
        read_picture(&frame);
      break;
    }
    case 3:
    {
      GSBridgeStats stats;
      memset(&stats, 0, sizeof(stats));
      stats.size = sizeof(stats);
      api.get_stats(g_bridge, &stats, err, sizeof(err));
      const GSBridgeCaptureRequest request = {sizeof(request), 0, fuzz_next(rng),
                                              fuzz_below(rng, 4) ? g_field : fuzz_next(rng), stats.presents};
      GSBridgeCaptureResult result;
      memset(&result, 0, sizeof(result));
      result.size = sizeof(result);
      if (api.capture(g_bridge, &request, &result, err, sizeof(err)))
        read_picture(&result.frame);
      break;
    }
    case 4:
    {
      uint64_t csr = 0, siglblid = 0;
      expect(api.readback(g_bridge, &csr, &siglblid, err, sizeof(err)) == 1, "seed %llu: readback failed: %s",
             g_seed, err);
      break;
    }
    case 5:
    case 6:
    {
      /* The transfer the stream set up, or any registers; any size up to all of local memory. */
      uint64_t bitbltbuf = fuzz_next(rng), trxpos = fuzz_next(rng), trxreg = fuzz_next(rng);
      if (to_host->valid && fuzz_below(rng, 3) != 0)
      {
        bitbltbuf = to_host->bitbltbuf;
        trxpos = to_host->trxpos;
        trxreg = to_host->trxreg;
      }
      const uint32_t sizes[] = {1, 16, 64, 4096, LocalMemorySize, 1 + fuzz_below(rng, LocalMemorySize)};
      const uint32_t size = sizes[fuzz_below(rng, sizeof(sizes) / sizeof(sizes[0]))];
      api.read_local_memory(g_bridge, g_memory, size, bitbltbuf, trxpos, trxreg, err, sizeof(err));
      break;
    }
    case 7:
      expect(api.snapshot_local_memory(g_bridge, g_memory, LocalMemorySize, err, sizeof(err)) == 1,
             "seed %llu: snapshot_local_memory failed: %s", g_seed, err);
      break;
    case 8:
    {
      /* What was last read or snapshot, with some of it overwritten. */
      for (uint32_t i = fuzz_below(rng, 64); i; i--)
        g_memory[fuzz_below(rng, LocalMemorySize)] = (uint8_t)fuzz_next(rng);
      expect(api.restore_local_memory(g_bridge, g_memory, LocalMemorySize, err, sizeof(err)) == 1,
             "seed %llu: restore_local_memory failed: %s", g_seed, err);
      break;
    }
    default:
      expect(api.reset_gs(g_bridge, err, sizeof(err)) == 1, "seed %llu: reset_gs failed: %s", g_seed, err);
      break;
  }
}

/* Reset, clear local memory, draw the scene, show it and compare the picture. */
static void check_scene_after_reset(void)
{
  char err[256] = "";
  expect(api.reset_gs(g_bridge, err, sizeof(err)) == 1, "seed %llu: reset_gs failed: %s", g_seed, err);
  memset(g_memory, 0, sizeof(g_memory));
  expect(api.restore_local_memory(g_bridge, g_memory, LocalMemorySize, err, sizeof(err)) == 1,
         "seed %llu: clearing local memory failed: %s", g_seed, err);
  GifPacket packet;
  gif_init(&packet, g_stream, StreamQuadwords);
  scene_append(&packet, 0);
  expect(!packet.overflowed && api.submit(g_bridge, 3, packet.words, (uint32_t)(packet.quadwords * 16), err,
                                          sizeof(err)) == 1,
         "seed %llu: submitting the scene failed: %s", g_seed, err);
  const GSBridgeFieldRegs regs = scene_displayed_field();
  end_field(&regs, 0);

  static uint32_t reference[SceneWidth * SceneHeight];
  scene_reference(reference);
  GSBridgeFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.size = sizeof(frame);
  if (!api.snapshot(g_bridge, &frame, err, sizeof(err)))
  {
    expect(0, "seed %llu: the snapshot of the scene after reset failed: %s", g_seed, err);
    return;
  }
  if (frame.width != SceneWidth || frame.height != SceneHeight)
  {
    expect(0, "seed %llu: the scene after reset is %ux%u", g_seed, frame.width, frame.height);
    return;
  }
  char what[64];
  snprintf(what, sizeof(what), "seed %llu, scene after reset", g_seed);
  const size_t wrong = scene_count_mismatches(what, &frame, reference);
  expect(wrong == 0, "seed %llu: %zu pixels of the scene after reset differ", g_seed, wrong);
}

static void run_seed(unsigned long long seed)
{
  /* Every seed starts from the same host state. */
  memset(g_memory, 0, sizeof(g_memory));
  FuzzRng rng;
  FuzzTransfer to_host;
  GifPacket packet;
  gif_init(&packet, g_stream, StreamQuadwords);
  static size_t starts[StreamQuadwords];
  const size_t segments = fuzz_stream(seed, &rng, &packet, &to_host, starts);

  /* Cut at random quadwords, mostly into short pieces. The path changes mostly where a segment
   * starts, as the GS arbitrates, and sometimes in the middle of one. */
  char err[256] = "";
  size_t at = 0, next_segment = 0;
  uint32_t path = 1 + fuzz_below(&rng, 3);
  while (at < packet.quadwords)
  {
    const size_t left = packet.quadwords - at;
    size_t piece = fuzz_below(&rng, 4) == 0 ? left : 1 + fuzz_below(&rng, 64);
    if (piece > left)
      piece = left;
    while (next_segment < segments && starts[next_segment] < at)
      next_segment++;
    const int at_start = next_segment < segments && starts[next_segment] == at;
    if (fuzz_below(&rng, at_start ? 2 : 16) == 0)
      path = 1 + fuzz_below(&rng, 3);
    expect(api.submit(g_bridge, path, packet.words + at * 2, (uint32_t)(piece * 16), err, sizeof(err)) == 1,
           "seed %llu: submit of %zu quadwords on path %u failed: %s", g_seed, piece, path, err);
    at += piece;
    if (fuzz_below(&rng, 3) == 0)
      random_call(&rng, &to_host);
  }
  check_scene_after_reset();
}

int main(int argc, char** argv)
{
  if (argc < 3 || argc > 6)
  {
    fprintf(stderr, "usage: %s <bridge library> <first seed> [<count> [<seconds per seed> [<extra threads>]]]\n",
            argv[0]);
    return 2;
  }
  const unsigned long long first = strtoull(argv[2], NULL, 0);
  const unsigned long long count = argc > 3 ? strtoull(argv[3], NULL, 0) : 1;
  const unsigned limit = argc > 4 ? (unsigned)strtoul(argv[4], NULL, 0) : 120;
  const uint32_t threads = argc > 5 ? (uint32_t)strtoul(argv[5], NULL, 0) : 0;
  char home[256];
  if (!bridge_host_make_home("bridge-fuzz-home", home, sizeof(home)))
    return 1;
  unsetenv("ZELT_VEMUX_GS_RENDERER");
  unsetenv("ZELT_VEMUX_GS_SNAPSHOT_INTERNAL");
  bridge_host_pin_software_vulkan_driver();
  if (!load_library(argv[1]))
    return 1;
  g_bridge = create_software_bridge(0, 0, threads);
  if (!g_bridge)
    return 1;
  install_handlers();
  g_first_seed = first;

  for (unsigned long long seed = first; seed - first < count; seed++)
  {
    g_seed = seed;
    g_seed_running = 1;
    alarm(limit);
    const int failures_before = g_failures;
    run_seed(seed);
    alarm(0);
    g_seed_running = 0;
    if (g_failures != failures_before)
      write_seed_line(": checks failed");
    if (count >= 1000 && (seed - first + 1) % 1000 == 0)
    {
      printf("seeds %llu to %llu done\n", first, seed);
      fflush(stdout);
    }
  }
  api.destroy(g_bridge);

  bridge_host_remove_home(home);
  if (g_failures)
  {
    fprintf(stderr, "%d checks failed\n", g_failures);
    return 1;
  }
  printf("the bridge survived seeds %llu to %llu and drew the scene again after each\n", first, first + count - 1);
  return 0;
}
