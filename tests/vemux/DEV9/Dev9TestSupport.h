// What the DEV9 tests share: IOP links and an ATA drive that record what DEV9 asks of them, a
// network adapter that hands out scripted frames and records what it is sent, and a fixture that
// initialises DEV9 over them.
#pragma once

#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/Dev9IopLinks.h"
#include "vemux/DEV9/NetAdapter.h"
#include "vemux/DEV9/NetPacket.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class RecordingIopLinks : public Dev9IopLinks
{
public:
  void DmaDone() override { dmaDone++; }
  void ScheduleEvent(uint32_t cycles) override { events.push_back(cycles); }

  int dmaDone = 0;
  std::vector<uint32_t> events;
};

// A drive whose DMA side reads from `source` and writes into `sink`, at most `chunk` bytes a call.
class ScriptedAta : public AtaDevice
{
public:
  uint16_t Read(uint32_t address, int width) override;
  void Write(uint32_t address, uint16_t value, int width) override;
  bool IsDmaReady() override { return dmaReady; }
  int32_t ReadDMA8Mem(uint8_t* buffer, int32_t length) override;
  int32_t WriteDMA8Mem(const uint8_t* buffer, int32_t length) override;
  void Async(uint32_t cycles) override { asyncCycles += cycles; }
  void HardReset() override { hardResets++; }
  int32_t Open(const std::string& path) override;
  void Close() override { closes++; }

  bool dmaReady = false;
  int32_t chunk = 1 << 30;
  Bytes source;
  size_t sourcePosition = 0;
  Bytes sink;
  struct Access
  {
    uint32_t address;
    uint32_t value;
    int width;
  };
  std::vector<Access> reads;
  std::vector<Access> writes;
  uint32_t asyncCycles = 0;
  int hardResets = 0;
  std::vector<std::string> opens;
  bool openSucceeds = true;
  int closes = 0;
};

// Frames given to it are handed out by `recv`, in order; a blocking one waits in `recv` until a
// frame arrives or `close` is called. Everything `send` is offered is recorded, and the base
// decides what it answers.
class RecordingAdapter : public NetAdapter
{
public:
  explicit RecordingAdapter(bool blocking = false, const InternalServerMaker& dhcp = {},
                            const InternalServerMaker& dns = {});
  ~RecordingAdapter() override;

  bool isBlocking() override { return m_blocking; }
  bool isInitialised() override { return initialised; }
  bool recv(NetPacket* packet) override;
  bool send(NetPacket* packet) override;
  void reset() override { resets++; }
  void reloadSettings() override { reloads++; }
  void close() override;

  void Give(const Bytes& frame);
  std::vector<Bytes> Sent();
  int HandedOut();

  using NetAdapter::acceptFrame;
  using NetAdapter::InitInternalServer;
  using NetAdapter::ps2IP;
  using NetAdapter::ps2MAC;
  using NetAdapter::setMacAddress;

  bool initialised = true;
  int resets = 0;
  int reloads = 0;
  std::vector<bool> sendAnswers;

private:
  bool m_blocking;
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::deque<Bytes> m_incoming;
  std::vector<Bytes> m_sent;
  int m_handedOut = 0;
  bool m_closed = false;
};

NetPacket PacketOf(const Bytes& frame);
Bytes BytesOf(const NetPacket& packet);
// `count` bytes counting up from `first`.
Bytes Pattern(size_t count, uint8_t first = 0);

// Runs the test in a fresh current directory, where DEV9init looks for "eeprom.dat" and
// "flash.dat"; the directory goes when the test ends.
class ScratchCurrentDirectory
{
public:
  ScratchCurrentDirectory();
  ~ScratchCurrentDirectory();
  std::string Path(const char* name) const { return m_dir + "/" + name; }

private:
  std::string m_dir;
  std::string m_previous;
};

// Moves the calling process into network and mount namespaces of its own, with a sysfs that
// shows the new network namespace. Needs root; a failure is a test failure.
void EnterOwnNetworkNamespace();

// DEV9 initialised with the network on, over recording IOP links and a scripted drive; the
// settings, the adapter and the links are put back afterwards.
class Dev9Fixture : public testing::Test
{
protected:
  void SetUp() override;
  void TearDown() override;

  RecordingIopLinks links;
  ScriptedAta* ata = nullptr;
};
