#include "launcher/PadReader.h"

#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using States = launcher::PadStates;
using Report = std::vector<std::uint8_t>;

// A report of the given layout: stick x and y, buttons bytes 0 and 1, at their offsets.
Report report(std::uint8_t id, std::size_t length, std::size_t sx, std::size_t sy, std::size_t b0, std::size_t b1,
              std::uint8_t x, std::uint8_t y, std::uint8_t buttons0, std::uint8_t buttons1)
{
  Report r(length, 0);
  r[0] = id;
  r[sx] = x;
  r[sy] = y;
  r[b0] = buttons0;
  r[b1] = buttons1;
  return r;
}
Report usb(std::uint8_t x, std::uint8_t y, std::uint8_t b0, std::uint8_t b1, std::size_t length = 64)
{
  return report(0x01, length, 1, 2, 8, 9, x, y, b0, b1);
}
Report bluetoothShort(std::uint8_t x, std::uint8_t y, std::uint8_t b0, std::uint8_t b1, std::size_t length = 10)
{
  return report(0x01, length, 1, 2, 5, 6, x, y, b0, b1);
}
Report full(std::uint8_t x, std::uint8_t y, std::uint8_t b0, std::uint8_t b1, std::size_t length = 78)
{
  return report(0x31, length, 2, 3, 9, 10, x, y, b0, b1);
}

constexpr std::uint8_t kReleased = 0x08;  // hat value 8: no direction
constexpr std::uint8_t kCentre = 128;
//                              up     down   left   right  cross  circle l1     r1     start
constexpr States kNone{};
constexpr States kUp{true, false, false, false, false, false, false, false, false};
constexpr States kUpRight{true, false, false, true, false, false, false, false, false};
constexpr States kDownLeft{false, true, true, false, false, false, false, false, false};

TEST(PadReport, LayoutsHatSticksAndButtons)
{
  struct Case {
    const char* what;
    Report bytes;
    bool bluetooth;
    bool ok;
    States states;
  };
  const Case cases[] = {
      {"centred and released", usb(kCentre, kCentre, kReleased, 0), false, true, kNone},
      {"stick slightly up: 70 is about -0.45", usb(kCentre, 70, kReleased, 0), false, true, kNone},
      {"stick up: 40 is about -0.69", usb(kCentre, 40, kReleased, 0), false, true, kUp},
      {"hat north-east holds up and right", usb(kCentre, kCentre, 1, 0), false, true, kUpRight},
      {"hat south-west", usb(kCentre, kCentre, 5, 0), false, true, kDownLeft},
      {"stick down-left", usb(20, 240, kReleased, 0), false, true, kDownLeft},
      {"hat 15 releases", usb(kCentre, kCentre, 0x0F, 0), false, true, kNone},
      {"face and shoulder buttons", usb(kCentre, kCentre, kReleased | 0x20 | 0x40, 0x01 | 0x02 | 0x20), false, true,
       States{false, false, false, false, true, true, true, true, true}},
      {"other bits are no buttons", usb(kCentre, kCentre, kReleased | 0x10 | 0x80, 0x04 | 0x08 | 0x10 | 0x40), false, true, kNone},
      {"USB report 0x01 of 10 bytes is too short", usb(kCentre, 40, kReleased, 0, 10), false, false, kNone},
      {"Bluetooth report 0x01 of 10 bytes has the short layout", bluetoothShort(kCentre, 40, kReleased | 0x20, 0), true,
       true, States{true, false, false, false, true, false, false, false, false}},
      {"Bluetooth report 0x01 of 9 bytes", bluetoothShort(kCentre, 40, kReleased, 0, 9), true, false, kNone},
      {"report 0x31 over either connection", full(kCentre, kCentre, 0, 0x20), true, true,
       States{true, false, false, false, false, false, false, false, true}},
      {"report 0x31 of 11 bytes", full(kCentre, kCentre, 0, 0, 11), false, false, kNone},
      {"another report id", report(0x11, 78, 1, 2, 8, 9, kCentre, 40, 0, 0), false, false, kNone},
      {"empty", Report{}, false, false, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    States states{};
    ASSERT_EQ(launcher::parsePadReport(c.bytes.data(), c.bytes.size(), c.bluetooth, &states), c.ok);
    if (c.ok) {
      EXPECT_EQ(states, c.states);
    }
  }
}

TEST(PadButtons, PressesPostOnceAndHeldDirectionsRepeat)
{
  constexpr States kCross{false, false, false, false, true, false, false, false, false};
  struct Step {
    double t;
    States states;
    std::vector<std::wstring> posted;
  };
  const Step steps[] = {
      {0.00, kCross, {}},               // held while connecting: learnt, not posted
      {0.10, kCross, {}},
      {0.20, kNone, {}},                // released
      {0.30, kCross, {L"pad:cross"}},   // pressed again
      {1.50, kCross, {}},               // buttons do not repeat
      {1.60, kUp, {L"pad:up"}},         // cross released, up pressed
      {1.975, kUp, {}},                 // before 0.38 s have passed
      {1.985, kUp, {L"pad:up"}},        // after them
      {2.09, kUp, {}},
      {2.10, kUpRight, {L"pad:up", L"pad:right"}},  // 0.11 s later; right pressed
      {2.205, kUp, {}},
      {2.215, kUp, {L"pad:up"}},
      {2.25, kNone, {}},
      {2.26, kUp, {L"pad:up"}},         // a new press starts over
      {2.40, kUp, {}},
  };
  launcher::PadButtons buttons;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.t);
    std::vector<std::wstring> posted;
    buttons.onReport(step.states, step.t, [&](const std::wstring& text) { posted.push_back(text); });
    EXPECT_EQ(posted, step.posted);
  }
}

// The reader against a recorded pad: a socket pair keeps each report a message of its own, as the
// device does, and closing it is pulling the cable.
TEST(PadReader, ConnectsReadsAndLosesThePad)
{
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  posix::UniqueFd pad(ends[0]);
  posix::UniqueFd cable(ends[1]);
  std::atomic<bool> running{true};
  std::atomic<int> searches{0};
  std::mutex mutex;
  std::vector<std::wstring> posted;
  const launcher::PadFinder find = [&](bool* bluetooth) {
    *bluetooth = false;
    return ++searches == 1 ? std::move(pad) : posix::UniqueFd();
  };
  std::thread reader([&] {
    launcher::runPadReader(find, [&](const std::wstring& text) {
      std::lock_guard<std::mutex> lock(mutex);
      posted.push_back(text);
    }, running);
  });
  const Report reports[] = {
      usb(kCentre, kCentre, kReleased | 0x40, 0),  // circle held at connection
      usb(kCentre, kCentre, kReleased, 0),
      {0x05, 1, 2, 3},                              // ignored
      usb(kCentre, kCentre, kReleased | 0x40, 0),
      usb(kCentre, kCentre, kReleased | 0x20, 0x20),
  };
  for (const Report& r : reports)
    ASSERT_EQ(::send(cable.get(), r.data(), r.size(), 0), static_cast<ssize_t>(r.size()));
  cable.reset();
  while (searches < 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  running = false;
  reader.join();
  EXPECT_EQ(posted, (std::vector<std::wstring>{L"pad:host", L"pad:circle", L"pad:cross", L"pad:start", L"pad:lost"}));
}

}  // namespace
