#include "launcher/PadReader.h"

#include "platform/hidraw/HidRaw.h"
#include "platform/posix/FileReading.h"

#include <chrono>
#include <thread>

namespace launcher {
namespace {

constexpr const wchar_t* kButtonNames[kPadButtons] = {L"up", L"down", L"left", L"right", L"cross",
                                                      L"circle", L"l1", L"r1", L"start"};
constexpr std::size_t kDirections = 4;
constexpr double kFirstRepeat = 0.38;
constexpr double kRepeat = 0.11;
constexpr double kNever = 1e30;
constexpr double kStickThreshold = 0.6;

struct Layout {
  std::size_t minimum, stickX, stickY, buttons0, buttons1;
};
constexpr Layout kFullLayout{12, 2, 3, 9, 10};       // report 0x31
constexpr Layout kUsbLayout{11, 1, 2, 8, 9};         // report 0x01 over USB
constexpr Layout kBluetoothLayout{10, 1, 2, 5, 6};   // report 0x01 over Bluetooth

double stick(std::uint8_t value)
{
  return (value - 127.5) / 127.5;
}

double now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool isSonyPad(const hidraw::DeviceInfo& info)
{
  return info.vendor == 0x054C && (info.product == 0x0CE6 || info.product == 0x0DF2) && info.usagePage == 1 &&
         info.usage == 5;
}

}  // namespace

bool parsePadReport(const std::uint8_t* report, std::size_t length, bool bluetooth, PadStates* states)
{
  if (length == 0)
    return false;
  const Layout* layout = report[0] == 0x31   ? &kFullLayout
                         : report[0] == 0x01 ? (bluetooth ? &kBluetoothLayout : &kUsbLayout)
                                             : nullptr;
  if (!layout || length < layout->minimum)
    return false;
  const double x = stick(report[layout->stickX]);
  const double y = stick(report[layout->stickY]);
  const std::uint8_t b0 = report[layout->buttons0];
  const std::uint8_t b1 = report[layout->buttons1];
  const int hat = b0 & 0x0F;  // 0 north, clockwise to 7; 8 and above released
  *states = {
      hat == 7 || hat == 0 || hat == 1 || y < -kStickThreshold,
      hat == 3 || hat == 4 || hat == 5 || y > kStickThreshold,
      hat == 5 || hat == 6 || hat == 7 || x < -kStickThreshold,
      hat == 1 || hat == 2 || hat == 3 || x > kStickThreshold,
      (b0 & 0x20) != 0,
      (b0 & 0x40) != 0,
      (b1 & 0x01) != 0,
      (b1 & 0x02) != 0,
      (b1 & 0x20) != 0,
  };
  return true;
}

void PadButtons::onReport(const PadStates& states, double t, const PadCallback& post)
{
  for (std::size_t i = 0; i < kPadButtons; ++i) {
    if (firstReport_) {
      held_[i] = states[i];
      nextRepeat_[i] = kNever;
    } else if (states[i] && !held_[i]) {
      held_[i] = true;
      nextRepeat_[i] = t + kFirstRepeat;
      post(std::wstring(L"pad:") + kButtonNames[i]);
    } else if (states[i] && i < kDirections && t >= nextRepeat_[i]) {
      nextRepeat_[i] = t + kRepeat;
      post(std::wstring(L"pad:") + kButtonNames[i]);
    } else if (!states[i]) {
      held_[i] = false;
    }
  }
  firstReport_ = false;
}

posix::UniqueFd openPad(bool* bluetooth)
{
  for (const std::string& path : hidraw::listDevices()) {
    posix::UniqueFd device = posix::openDevice(path);
    if (!device.valid())
      continue;
    hidraw::DeviceInfo info;
    if (hidraw::describeDevice(device.get(), &info) && isSonyPad(info)) {
      *bluetooth = info.bus == hidraw::kBusBluetooth;
      return device;
    }
  }
  return {};
}

void runPadReader(const PadFinder& find, const PadCallback& callback, const std::atomic<bool>& running)
{
  while (running) {
    bool bluetooth = false;
    posix::UniqueFd device = find(&bluetooth);
    if (!device.valid()) {
      for (int i = 0; i < 20 && running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    callback(L"pad:host");
    PadButtons buttons;
    std::uint8_t report[128];
    while (running) {
      const std::size_t got = posix::readSome(device.get(), report, sizeof(report));
      if (got == 0)
        break;
      PadStates states{};
      if (parsePadReport(report, got, bluetooth, &states))
        buttons.onReport(states, now(), callback);
    }
    device.reset();
    callback(L"pad:lost");
  }
}

PadFinder padFinder = openPad;

void startPadReader(PadCallback callback)
{
  static std::atomic<bool> running{false};
  if (running.exchange(true))
    return;
  std::thread([find = padFinder, callback = std::move(callback)] { runPadReader(find, callback, running); }).detach();
}

}  // namespace launcher
