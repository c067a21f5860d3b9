/* A C11 host that loads the bridge library with dlopen and drives an open bridge field by field
 * on the software renderer: GIF packets in, pictures, local memory and signal registers out, every
 * refusal of the per-field calls, and hostile packets the library must survive.
 * Usage: BridgeFieldHost <path of the library> native|scaled
 * "native" takes pictures at the renderer's own size; "scaled" fits them into a configured
 * 320 x 224, stretched (the choice is made once per process, so each mode runs in its own
 * process). */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xmmintrin.h>

#include "BridgeHostApi.h"
#include "BridgeHostSetUp.h"
#include "BridgeScene.h"
#include "GifPackets.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

enum
{
  LocalMemorySize = 0x400000
};

static GSBridge* g_bridge;
static uint64_t g_field; /* the field_index of the last vsync */

/* -- Driving the bridge. -- */

static uint64_t g_packet_words[2 * 0x48000];

static int submit_packet(const GifPacket* packet, char* err, uint32_t err_size)
{
  if (packet->overflowed)
  {
    expect(0, "a test packet outgrew its buffer");
    return 0;
  }
  return api.submit(g_bridge, 3, packet->words, (uint32_t)(packet->quadwords * 16), err, err_size);
}

static void submit_or_fail(const char* what, const GifPacket* packet)
{
  char err[256] = "";
  expect(submit_packet(packet, err, sizeof(err)) == 1, "%s: submit failed: %s", what, err);
}

static void end_field(const GSBridgeFieldRegs* regs, uint32_t parity)
{
  char err[256] = "";
  g_field++;
  expect(api.vsync(g_bridge, regs, g_field, parity, err, sizeof(err)) == 1, "vsync of field %llu failed: %s",
         (unsigned long long)g_field, err);
}

static void draw_scene(void)
{
  GifPacket packet;
  gif_init(&packet, g_packet_words, sizeof(g_packet_words) / 16);
  scene_append(&packet, 0);
  submit_or_fail("the scene", &packet);
}

/* Clears the frame: the whole local memory back to zero. */
static uint8_t g_memory[LocalMemorySize];
static uint8_t g_memory_back[LocalMemorySize];

static void clear_local_memory(void)
{
  char err[256] = "";
  memset(g_memory, 0, sizeof(g_memory));
  expect(api.restore_local_memory(g_bridge, g_memory, LocalMemorySize, err, sizeof(err)) == 1,
         "restoring zeroed local memory failed: %s", err);
}

static GSBridgeStats stats_now(void)
{
  GSBridgeStats stats;
  memset(&stats, 0, sizeof(stats));
  stats.size = sizeof(stats);
  char err[256] = "";
  expect(api.get_stats(g_bridge, &stats, err, sizeof(err)) == 1, "get_stats failed: %s", err);
  return stats;
}

static int snapshot(GSBridgeFrame* frame, char* err, uint32_t err_size)
{
  memset(frame, 0, sizeof(*frame));
  frame->size = sizeof(*frame);
  return api.snapshot(g_bridge, frame, err, err_size);
}

/* -- Standard error of one call, for the lines the bridge prints. -- */

static char g_stderr_path[300];
static int g_saved_stderr = -1;

static void capture_stderr(void)
{
  fflush(stderr);
  g_saved_stderr = dup(2);
  const int fd = open(g_stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
}

/* Restores standard error and returns what was written meanwhile (static storage). */
static const char* captured_stderr(void)
{
  static char text[8192];
  fflush(stderr);
  dup2(g_saved_stderr, 2);
  close(g_saved_stderr);
  FILE* file = fopen(g_stderr_path, "r");
  size_t length = file ? fread(text, 1, sizeof(text) - 1, file) : 0;
  if (file)
    fclose(file);
  text[length] = '\0';
  return text;
}

/* -- The checks. -- */

/* The first packet on paths 1 and 3 (never 2) logs the caller's floating-point state, once. Runs
 * before anything else is submitted. */
static void test_first_submit_lines(void)
{
  /* A tag that loops no times: the GS reads it and does nothing. */
  static const uint64_t nop[2] = {(uint64_t)1 << 15, 0};
  const struct
  {
    uint32_t path;
    unsigned mxcsr;
  } submits[] = {{2, 0x1F80}, {1, 0xDF80}, {1, 0x1F80}, {3, 0x3F80}, {3, 0x1F80}, {2, 0x1F80}};
  char err[256] = "";
  capture_stderr();
  const unsigned saved = _mm_getcsr();
  for (size_t i = 0; i < sizeof(submits) / sizeof(submits[0]); i++)
  {
    _mm_setcsr(submits[i].mxcsr);
    const int ok = api.submit(g_bridge, submits[i].path, nop, sizeof(nop), err, sizeof(err));
    _mm_setcsr(saved);
    expect(ok == 1, "a no-op packet on path %u failed: %s", submits[i].path, err);
  }
  const char* printed = captured_stderr();
  /* 0xDF80: flush-to-zero, rounding up; 0x3F80: rounding down. */
  const char* expected = "[vemux-gs-bridge:fpcr] first-submit path=1 ambient=0xdf80 round=2 ftz=1 isolated=0\n"
                         "[vemux-gs-bridge:fpcr] first-submit path=3 ambient=0x3f80 round=1 ftz=0 isolated=0\n";
  expect(strcmp(printed, expected) == 0, "first-submit lines:\n%s\nexpected:\n%s", printed, expected);
}

/* Before any field shows a picture: an empty submit is accepted and a field with no display
 * circuit yields a blank 640 x 448 picture that is not counted. */
static void test_blank_before_display(void)
{
  char err[256] = "";
  expect(api.submit(g_bridge, 1, NULL, 0, err, sizeof(err)) == 1, "an empty submit failed: %s", err);
  GSBridgeFieldRegs regs = scene_displayed_field();
  regs.PMODE = 0;
  end_field(&regs, 0);

  GSBridgeFrame frame;
  expect(snapshot(&frame, err, sizeof(err)) == 1, "the blank snapshot failed: %s", err);
  expect(frame.width == 640 && frame.height == 448 && frame.stride == 640 * 4,
         "blank picture is %ux%u stride %u, expected 640x448 stride 2560", frame.width, frame.height, frame.stride);
  size_t lit = 0;
  for (size_t i = 0; frame.pixels && i < (size_t)frame.width * frame.height; i++)
    lit += frame.pixels[i] != 0;
  expect(frame.pixels && lit == 0, "the blank picture has %zu pixels that are not 0", lit);
  const GSBridgeStats stats = stats_now();
  expect(stats.snapshots == 0 && stats.presents == 0, "a blank field counted snapshots=%llu presents=%llu",
         (unsigned long long)stats.snapshots, (unsigned long long)stats.presents);
}

/* Every refusal of the per-field calls on an open bridge, each leaving the bridge usable. */
static void test_refusals(void)
{
  static uint8_t packet[32];
  static uint8_t memory[LocalMemorySize + 16];
  const GSBridgeFieldRegs regs = scene_displayed_field();
  GSBridgeFrame frame31 = {31, 0, 0, 0, NULL, 0};
  const GSBridgeCaptureRequest request = {sizeof(GSBridgeCaptureRequest), 0, 1, g_field, 0};
  const GSBridgeCaptureRequest request31 = {31, 0, 1, g_field, 0};
  GSBridgeCaptureResult result = {sizeof(GSBridgeCaptureResult), 0, 0, 0, 0, {0, 0, 0, 0, NULL, 0}};
  GSBridgeCaptureResult result63 = {63, 0, 0, 0, 0, {0, 0, 0, 0, NULL, 0}};
  GSBridgeStats stats63 = {63, 0, 0, 0, 0, 0, 0, 0, 0};
  uint64_t word = 0;
  char err[256];

  struct Refusal
  {
    const char* what;
    const char* message;
  };
  const struct Refusal refusals[] = {
      {"submit on path 0", "invalid post-arbitration GIF path 0"},
      {"submit on path 4", "invalid post-arbitration GIF path 4"},
      {"submit of 15 bytes", "GIF packet must be non-null and 16-byte aligned in size (got 15)"},
      {"submit of a null packet", "GIF packet must be non-null and 16-byte aligned in size (got 16)"},
      {"vsync without registers", "VEMUX GS bridge or privileged registers are null"},
      {"vsync with parity 2", "field parity must be 0 or 1 (got 2)"},
      {"readback without csr", "VEMUX GS bridge or readback outputs are null"},
      {"readback without siglblid", "VEMUX GS bridge or readback outputs are null"},
      {"local read of 0 bytes", "local-memory read requires a non-zero byte count"},
      {"local read into null", "VEMUX GS local-memory destination is null"},
      {"local read of 0x400001 bytes", "local-memory read size 4194305 exceeds native GS local memory"},
      {"local read with no transfer pending",
       "VEMUX rejected local-to-host transfer state or descriptor before FIFO consumption"},
      {"local snapshot one byte short", "VEMUX GS bridge local-memory snapshot requires a 4194304-byte destination"},
      {"local snapshot into null", "VEMUX GS bridge local-memory snapshot requires a 4194304-byte destination"},
      {"local restore one byte long", "VEMUX GS bridge local-memory restore requires a 4194304-byte source"},
      {"local restore from null", "VEMUX GS bridge local-memory restore requires a 4194304-byte source"},
      {"resize without direct presentation",
       "direct presentation resize requires an active surface and non-zero dimensions"},
      {"snapshot into a 31-byte frame", "bridge/frame is null or frame struct is too small"},
      {"snapshot without a frame", "bridge/frame is null or frame struct is too small"},
      {"capture with a 31-byte request", "bridge/capture request/result is null or too small"},
      {"capture into a 63-byte result", "bridge/capture request/result is null or too small"},
      {"capture without a request", "bridge/capture request/result is null or too small"},
      {"stats into 63 bytes", "bridge/stats is null or stats struct is too small"},
      {"stats into null", "bridge/stats is null or stats struct is too small"},
  };
  const size_t count = sizeof(refusals) / sizeof(refusals[0]);
  const GSBridgeStats before = stats_now();
  for (size_t i = 0; i < count; i++)
  {
    memset(err, 0, sizeof(err));
    int outcome = -1;
    switch (i)
    {
      case 0: outcome = api.submit(g_bridge, 0, packet, 16, err, sizeof(err)); break;
      case 1: outcome = api.submit(g_bridge, 4, packet, 16, err, sizeof(err)); break;
      case 2: outcome = api.submit(g_bridge, 3, packet, 15, err, sizeof(err)); break;
      case 3: outcome = api.submit(g_bridge, 3, NULL, 16, err, sizeof(err)); break;
      case 4: outcome = api.vsync(g_bridge, NULL, g_field + 1, 0, err, sizeof(err)); break;
      case 5: outcome = api.vsync(g_bridge, &regs, g_field + 1, 2, err, sizeof(err)); break;
      case 6: outcome = api.readback(g_bridge, NULL, &word, err, sizeof(err)); break;
      case 7: outcome = api.readback(g_bridge, &word, NULL, err, sizeof(err)); break;
      case 8: outcome = api.read_local_memory(g_bridge, memory, 0, 0, 0, 0, err, sizeof(err)); break;
      case 9: outcome = api.read_local_memory(g_bridge, NULL, 64, 0, 0, 0, err, sizeof(err)); break;
      case 10: outcome = api.read_local_memory(g_bridge, memory, LocalMemorySize + 1, 0, 0, 0, err, sizeof(err)); break;
      case 11:
        outcome = api.read_local_memory(g_bridge, memory, 64, gif_bitbltbuf(0, 1, 0, 0, 0, 0), 0, gif_trxreg(4, 4),
                                        err, sizeof(err));
        break;
      case 12: outcome = api.snapshot_local_memory(g_bridge, memory, LocalMemorySize - 1, err, sizeof(err)); break;
      case 13: outcome = api.snapshot_local_memory(g_bridge, NULL, LocalMemorySize, err, sizeof(err)); break;
      case 14: outcome = api.restore_local_memory(g_bridge, memory, LocalMemorySize + 1, err, sizeof(err)); break;
      case 15: outcome = api.restore_local_memory(g_bridge, NULL, LocalMemorySize, err, sizeof(err)); break;
      case 16: outcome = api.resize(g_bridge, 640, 480, 1.0f, err, sizeof(err)); break;
      case 17: outcome = api.snapshot(g_bridge, &frame31, err, sizeof(err)); break;
      case 18: outcome = api.snapshot(g_bridge, NULL, err, sizeof(err)); break;
      case 19: outcome = api.capture(g_bridge, &request31, &result, err, sizeof(err)); break;
      case 20: outcome = api.capture(g_bridge, &request, &result63, err, sizeof(err)); break;
      case 21: outcome = api.capture(g_bridge, NULL, &result, err, sizeof(err)); break;
      case 22: outcome = api.get_stats(g_bridge, &stats63, err, sizeof(err)); break;
      case 23: outcome = api.get_stats(g_bridge, NULL, err, sizeof(err)); break;
    }
    expect(outcome == 0, "%s: returned %d, expected 0", refusals[i].what, outcome);
    expect(strcmp(err, refusals[i].message) == 0, "%s: error \"%s\", expected \"%s\"", refusals[i].what, err,
           refusals[i].message);
  }
  const GSBridgeStats after = stats_now();
  expect(memcmp(&before, &after, sizeof(before)) == 0, "a refused call changed the statistics");
}

/* The scene drawn, the field ended, the picture compared pixel for pixel: at the renderer's own
 * 640 x 448, or fitted into the configured 320 x 224 (each output pixel a uniform 2 x 2 cell). */
static void test_scene_comes_back(int scaled)
{
  clear_local_memory();
  draw_scene();
  const GSBridgeStats before = stats_now();
  const GSBridgeFieldRegs regs = scene_displayed_field();
  end_field(&regs, 0);

  static uint32_t reference[SceneWidth * SceneHeight];
  scene_reference(reference);
  const uint32_t width = scaled ? SceneWidth / 2 : SceneWidth;
  const uint32_t height = scaled ? SceneHeight / 2 : SceneHeight;
  if (scaled)
    for (uint32_t y = 0; y < height; y++)
      for (uint32_t x = 0; x < width; x++)
        reference[y * width + x] = reference[(2 * y) * SceneWidth + 2 * x];

  char err[256] = "";
  GSBridgeFrame frame;
  if (!snapshot(&frame, err, sizeof(err)))
  {
    expect(0, "snapshot of the scene failed: %s", err);
    return;
  }
  expect(frame.width == width && frame.height == height && frame.stride == width * 4,
         "scene picture is %ux%u stride %u, expected %ux%u", frame.width, frame.height, frame.stride, width, height);
  if (frame.width == width && frame.height == height)
  {
    const size_t wrong = scene_count_mismatches(scaled ? "scaled scene" : "native scene", &frame, reference);
    expect(wrong == 0, "%zu pixels of the scene differ", wrong);
  }
  const GSBridgeStats after = stats_now();
  expect(after.snapshots == before.snapshots + 1 && after.presents == before.presents + 1,
         "a displayed field and its snapshot counted snapshots +%llu presents +%llu",
         (unsigned long long)(after.snapshots - before.snapshots),
         (unsigned long long)(after.presents - before.presents));
  expect(after.hardware_snapshots == 0 && after.uncaptured_direct_snapshots == 0,
         "the software renderer counted hardware or direct snapshots");
}

/* The CSR written at vsync takes its FIELD bit from the parity, the GS gets the opposite field
 * number, and the trace line says so. */
static void test_parity_sets_the_field_bit(void)
{
  const struct
  {
    uint32_t parity;
    uint64_t host_csr;
    uint64_t written_csr;
    const char* field_text;
  } cases[] = {
      {1, 0x551B4000, 0x551B6000, " field=0 "},
      {0, 0x551B6000, 0x551B4000, " field=1 "},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
  {
    GSBridgeFieldRegs regs = scene_displayed_field();
    regs.CSR = cases[i].host_csr;
    setenv("ZELT_VEMUX_GS_VSYNC_TRACE", "1", 1);
    capture_stderr();
    end_field(&regs, cases[i].parity);
    const char* printed = captured_stderr();
    unsetenv("ZELT_VEMUX_GS_VSYNC_TRACE");

    uint64_t csr = 0, siglblid = 1;
    char err[256] = "";
    expect(api.readback(g_bridge, &csr, &siglblid, err, sizeof(err)) == 1, "readback failed: %s", err);
    expect(csr == cases[i].written_csr, "parity %u: CSR 0x%llx, expected 0x%llx", cases[i].parity,
           (unsigned long long)csr, (unsigned long long)cases[i].written_csr);
    char csr_text[64];
    snprintf(csr_text, sizeof(csr_text), "csr_before=%016llx", (unsigned long long)cases[i].written_csr);
    expect(strncmp(printed, "[vsync] n=", 10) == 0 && strstr(printed, cases[i].field_text) &&
               strstr(printed, csr_text) && strstr(printed, " regw=1 "),
           "parity %u: trace line \"%s\"", cases[i].parity, printed);
  }
}

/* With ZELT_VEMUX_GS_DIAG=verbose, vsync and snapshot frame their work with begin and end lines. */
static void test_verbose_lines(void)
{
  const GSBridgeFieldRegs regs = scene_displayed_field();
  char err[256] = "";
  GSBridgeFrame frame;
  setenv("ZELT_VEMUX_GS_DIAG", "verbose", 1);
  capture_stderr();
  end_field(&regs, 1);
  const int taken = snapshot(&frame, err, sizeof(err));
  const char* printed = captured_stderr();
  unsetenv("ZELT_VEMUX_GS_DIAG");
  expect(taken == 1, "the verbose snapshot failed: %s", err);
  const char* lines[] = {
      "[vemux-gs-bridge:vsync] GSvsync begin field=0\n",
      "[vemux-gs-bridge:vsync] GSvsync end\n",
      "[vemux-gs-bridge:vsync] snapshot begin 640x448\n",
      "[vemux-gs-bridge:vsync] snapshot end 640x448 pixels=286720\n",
  };
  const char* from = printed;
  for (size_t i = 0; i < sizeof(lines) / sizeof(lines[0]); i++)
  {
    const char* found = strstr(from, lines[i]);
    expect(found != NULL, "verbose output lacks (in order) \"%s\":\n%s", lines[i], printed);
    if (found)
      from = found + strlen(lines[i]);
  }
}

/* SIGNAL, FINISH and LABEL packets leave CSR and SIGLBLID as the host wrote them at vsync. */
static void test_signal_packets_and_readback(void)
{
  GSBridgeFieldRegs regs = scene_displayed_field();
  regs.CSR = 0x551B4003;
  regs.SIGLBLID = 0x0000ABCD00001234ull;
  end_field(&regs, 0);

  GifPacket packet;
  gif_init(&packet, g_packet_words, 16);
  const GifWrite writes[] = {
      {GifRegSignal, 0x0000FFFF00005678ull},
      {GifRegFinish, 0},
      {GifRegLabel, 0xFFFFFFFF00009999ull},
  };
  gif_writes(&packet, writes, sizeof(writes) / sizeof(writes[0]));
  submit_or_fail("SIGNAL, FINISH and LABEL", &packet);

  uint64_t csr = 0, siglblid = 0;
  char err[256] = "";
  expect(api.readback(g_bridge, &csr, &siglblid, err, sizeof(err)) == 1, "readback failed: %s", err);
  expect(csr == 0x551B4003 && siglblid == 0x0000ABCD00001234ull, "readback CSR 0x%llx SIGLBLID 0x%llx",
         (unsigned long long)csr, (unsigned long long)siglblid);
}

static uint32_t mix(uint32_t v)
{
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

/* The whole local memory out and in, and the pending local-to-host transfer of what an upload
 * wrote: the largest one (all 4 MiB as a 1024 x 1024 picture) and a small window. */
static void test_local_memory(void)
{
  char err[256] = "";
  for (size_t i = 0; i < LocalMemorySize; i++)
    g_memory[i] = (uint8_t)mix((uint32_t)i);
  expect(api.restore_local_memory(g_bridge, g_memory, LocalMemorySize, err, sizeof(err)) == 1,
         "restore_local_memory failed: %s", err);
  memset(g_memory_back, 0, sizeof(g_memory_back));
  expect(api.snapshot_local_memory(g_bridge, g_memory_back, LocalMemorySize, err, sizeof(err)) == 1,
         "snapshot_local_memory failed: %s", err);
  expect(memcmp(g_memory, g_memory_back, LocalMemorySize) == 0, "local memory did not round-trip");

  static uint32_t picture[1024 * 1024];
  for (uint32_t i = 0; i < 1024 * 1024; i++)
    picture[i] = mix(i * 2654435761u + 7);
  const struct
  {
    uint32_t sbw, x, y, w, h;
  } reads[] = {
      {16, 0, 0, 1024, 1024},
      {16, 8, 4, 16, 8},
  };
  for (size_t i = 0; i < sizeof(reads) / sizeof(reads[0]); i++)
  {
    GifPacket packet;
    gif_init(&packet, g_packet_words, sizeof(g_packet_words) / 16);
    gif_upload_ct32(&packet, 0, 16, 0, 0, 1024, 1024, picture);
    const uint64_t bitbltbuf = gif_bitbltbuf(0, reads[i].sbw, GifPsmCt32, 0, 0, 0);
    const uint64_t trxpos = gif_trxpos(reads[i].x, reads[i].y, 0, 0);
    const uint64_t trxreg = gif_trxreg(reads[i].w, reads[i].h);
    const GifWrite to_host[] = {
        {GifRegBitbltbuf, bitbltbuf},
        {GifRegTrxpos, trxpos},
        {GifRegTrxreg, trxreg},
        {GifRegTrxdir, 1},
    };
    gif_writes(&packet, to_host, sizeof(to_host) / sizeof(to_host[0]));
    submit_or_fail("upload and local-to-host set-up", &packet);

    const uint32_t size = reads[i].w * reads[i].h * 4;
    memset(g_memory_back, 0, sizeof(g_memory_back));
    if (!api.read_local_memory(g_bridge, g_memory_back, size, bitbltbuf, trxpos, trxreg, err, sizeof(err)))
    {
      expect(0, "read_local_memory of %u bytes failed: %s", size, err);
      continue;
    }
    size_t wrong = 0;
    for (uint32_t y = 0; y < reads[i].h; y++)
      for (uint32_t x = 0; x < reads[i].w; x++)
      {
        uint32_t got;
        memcpy(&got, g_memory_back + ((size_t)y * reads[i].w + x) * 4, 4);
        wrong += got != picture[(size_t)(reads[i].y + y) * 1024 + reads[i].x + x];
      }
    expect(wrong == 0, "read_local_memory of %u bytes: %zu pixels differ from the upload", size, wrong);
  }
}

/* A capture tagged with an older field is refused and only counted; one with the current tag
 * delivers the field's picture. */
/* -- The machine's devices stay idle under the bridge. -- */

/* The expansion-bay device (DEV9) is built into the core but nothing on the bridge starts it: none
 * of its threads runs and none of its files is opened or mapped. */
static void test_expansion_bay_stays_idle(void)
{
  DIR* tasks = opendir("/proc/self/task");
  struct dirent* task;
  expect(tasks != NULL, "cannot list this process's threads");
  while (tasks && (task = readdir(tasks)) != NULL)
  {
    char path[300], name[64] = "";
    snprintf(path, sizeof(path), "/proc/self/task/%s/comm", task->d_name);
    FILE* comm = fopen(path, "r");
    if (!comm)
      continue;
    if (!fgets(name, sizeof(name), comm))
      name[0] = '\0';
    fclose(comm);
    expect(strncmp(name, "DEV9", 4) != 0, "a DEV9 thread runs under the bridge: %s", name);
  }
  if (tasks)
    closedir(tasks);

  expect(access("eeprom.dat", F_OK) != 0 && access("flash.dat", F_OK) != 0, "a DEV9 file appeared in the working folder");
  FILE* maps = fopen("/proc/self/maps", "r");
  char line[512];
  while (maps && fgets(line, sizeof(line), maps))
    expect(strstr(line, "eeprom.dat") == NULL && strstr(line, "flash.dat") == NULL, "a DEV9 file is mapped: %s", line);
  if (maps)
    fclose(maps);
}

static void test_capture_tags(void)
{
  clear_local_memory();
  draw_scene();
  const GSBridgeFieldRegs regs = scene_displayed_field();
  end_field(&regs, 0);
  const GSBridgeStats before = stats_now();

  char err[256] = "";
  GSBridgeCaptureRequest request = {sizeof(request), 0, 0xC0FFEE, g_field - 1, before.presents};
  GSBridgeCaptureResult result;
  memset(&result, 0, sizeof(result));
  result.size = sizeof(result);
  expect(api.capture(g_bridge, &request, &result, err, sizeof(err)) == 0, "a stale capture succeeded");
  char message[256];
  snprintf(message, sizeof(message),
           "diagnostic capture tag is stale: requested field=%llu present=%llu, bridge observes field=%llu "
           "present=%llu",
           (unsigned long long)(g_field - 1), (unsigned long long)before.presents, (unsigned long long)g_field,
           (unsigned long long)before.presents);
  expect(strcmp(err, message) == 0, "stale capture: error \"%s\"", err);
  GSBridgeStats after = stats_now();
  expect(after.capture_requests == before.capture_requests + 1 && after.captures == before.captures &&
             after.snapshots == before.snapshots,
         "a stale capture changed more than capture_requests");

  request.field = g_field;
  expect(api.capture(g_bridge, &request, &result, err, sizeof(err)) == 1, "a current capture failed: %s", err);
  expect(result.tag == 0xC0FFEE && result.field == g_field && result.present == before.presents &&
             result.frame.size == 32 && result.frame.width == SceneWidth && result.frame.height == SceneHeight,
         "capture result tag 0x%llx field %llu present %llu frame %ux%u", (unsigned long long)result.tag,
         (unsigned long long)result.field, (unsigned long long)result.present, result.frame.width,
         result.frame.height);
  if (result.frame.width == SceneWidth && result.frame.height == SceneHeight && result.frame.pixels)
  {
    static uint32_t reference[SceneWidth * SceneHeight];
    scene_reference(reference);
    expect(scene_count_mismatches("captured scene", &result.frame, reference) == 0, "the captured picture differs");
  }
  after = stats_now();
  expect(after.captures == before.captures + 1 && after.capture_requests == before.capture_requests + 2,
         "a current capture counted captures +%llu", (unsigned long long)(after.captures - before.captures));
}

/* Packets no game should send: the library takes them all, keeps answering, and after a reset
 * draws the scene exactly again. */
static void test_hostile_packets(void)
{
  char err[256] = "";
  GifPacket packet;

  /* Random quadwords, read as tags and data. */
  gif_init(&packet, g_packet_words, 256);
  for (uint32_t i = 0; i < 256; i++)
    gif_qword(&packet, (uint64_t)mix(i) << 32 | mix(i + 1000), (uint64_t)mix(i + 2000) << 32 | mix(i + 3000));
  submit_or_fail("random quadwords", &packet);

  /* A tag promising 0x7FFF loops of 16 registers, and almost nothing after it. */
  gif_init(&packet, g_packet_words, 8);
  gif_tag(&packet, 0x7FFF, 1, 0, 0, 0x0123456789ABCDEFull);
  gif_qword(&packet, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull);
  submit_or_fail("a truncated huge tag", &packet);
  api.reset_gs(g_bridge, err, sizeof(err));

  /* Register values out of every range: formats, sizes, addresses and transfers that wrap. */
  gif_init(&packet, g_packet_words, 64);
  const GifWrite bad[] = {
      {GifRegFrame_1, 0xFFFFFFFFFFFFFFFFull},
      {GifRegZbuf_1, 0xFFFFFFFFull},
      {GifRegTex0_1, 0xFFFFFFFFFFFFFFFFull},
      {GifRegScissor_1, gif_scissor(2047, 0, 2047, 0)},
      {GifRegXyoffset_1, 0xFFFFFFFFFFFFFFFFull},
      {GifRegTest_1, 0xFFFFFFFFull},
      {GifRegPrim, 7},
      {GifRegXyz2, 0xFFFFFFFFFFFFFFFFull},
      {GifRegXyz2, 0},
      {GifRegPrim, 6 | 1 << 4},
      {GifRegXyz2, 0},
      {GifRegXyz2, 0xFFFFFFFFFFFFFFFFull},
      {GifRegBitbltbuf, 0xFFFFFFFFFFFFFFFFull},
      {GifRegTrxpos, 0xFFFFFFFFFFFFFFFFull},
      {GifRegTrxreg, 0xFFFFFFFFFFFFFFFFull},
      {GifRegTrxdir, 2}, /* a local-to-local move of the largest area */
      {GifRegTrxdir, 0},
  };
  gif_writes(&packet, bad, sizeof(bad) / sizeof(bad[0]));
  gif_tag(&packet, 8, 1, 2, 0, 0);
  for (int i = 0; i < 8; i++)
    gif_qword(&packet, 0x5555555555555555ull, 0xAAAAAAAAAAAAAAAAull);
  submit_or_fail("register values out of range", &packet);

  /* A field whose display registers are nonsense still ends, and its snapshot answers. */
  GSBridgeFieldRegs regs;
  memset(&regs, 0xFF, sizeof(regs));
  end_field(&regs, 1);
  GSBridgeFrame frame;
  snapshot(&frame, err, sizeof(err));
  uint64_t csr = 0, siglblid = 0;
  expect(api.readback(g_bridge, &csr, &siglblid, err, sizeof(err)) == 1, "readback after hostile packets failed");

  expect(api.reset_gs(g_bridge, err, sizeof(err)) == 1, "reset_gs failed: %s", err);
  test_scene_comes_back(0);
}

/* A configured picture size no device renders is refused before anything is rendered or
 * allocated, and the bridge keeps answering. */
static void test_oversized_configured_snapshot(void)
{
  api.destroy(g_bridge);
  g_bridge = create_software_bridge(0x10000, 0x10000, 0);
  if (!g_bridge)
  {
    expect(0, "a bridge with a 65536 x 65536 snapshot size was not created");
    return;
  }
  draw_scene();
  const GSBridgeFieldRegs regs = scene_displayed_field();
  end_field(&regs, 0);
  char err[256] = "";
  GSBridgeFrame frame;
  expect(snapshot(&frame, err, sizeof(err)) == 0, "a 65536 x 65536 snapshot succeeded");
  expect(strcmp(err, "VEMUX failed to snapshot the completed GS field") == 0, "oversized snapshot: error \"%s\"",
         err);
  uint64_t csr = 0, siglblid = 0;
  expect(api.readback(g_bridge, &csr, &siglblid, err, sizeof(err)) == 1, "readback after the refusal failed");
}

int main(int argc, char** argv)
{
  if (argc != 3 || (strcmp(argv[2], "native") != 0 && strcmp(argv[2], "scaled") != 0))
  {
    fprintf(stderr, "usage: %s <bridge library> native|scaled\n", argv[0]);
    return 2;
  }
  const int scaled = strcmp(argv[2], "scaled") == 0;
  char home[256];
  if (!bridge_host_make_home("bridge-field-home", home, sizeof(home)))
    return 1;
  snprintf(g_stderr_path, sizeof(g_stderr_path), "%s/stderr.txt", home);
  unsetenv("ZELT_VEMUX_GS_RENDERER");
  unsetenv("ZELT_VEMUX_GS_VSYNC_FIELD_FROM_CSR");
  unsetenv("ZELT_VEMUX_GS_VSYNC_REGWRITTEN");
  unsetenv("ZELT_VEMUX_GS_SNAPSHOT_INTERNAL");
  if (scaled)
  {
    /* Fitted into the configured size without keeping the display's shape: exactly halved. */
    setenv("ZELT_VEMUX_GS_SNAPSHOT_INTERNAL", "0", 1);
    setenv("ZELT_VEMUX_GS_ASPECT", "stretch", 1);
  }

  bridge_host_pin_software_vulkan_driver();
  if (!load_library(argv[1]))
    return 1;
  g_bridge = create_software_bridge(scaled ? SceneWidth / 2 : 0, scaled ? SceneHeight / 2 : 0, 0);
  if (!g_bridge)
    return 1;

  if (scaled)
  {
    test_scene_comes_back(1);
    test_oversized_configured_snapshot();
  }
  else
  {
    test_first_submit_lines();
    test_blank_before_display();
    test_refusals();
    test_scene_comes_back(0);
    test_verbose_lines();
    test_parity_sets_the_field_bit();
    test_signal_packets_and_readback();
    test_local_memory();
    test_capture_tags();
    test_hostile_packets();
  }
  test_expansion_bay_stays_idle();
  api.destroy(g_bridge);

  bridge_host_remove_home(home);
  if (g_failures)
  {
    fprintf(stderr, "%d checks failed\n", g_failures);
    return 1;
  }
  printf("the bridge drove the GS field by field as expected (%s pictures)\n", argv[2]);
  return 0;
}
