#include "Dev9TestSupport.h"

#include "vemux/Config/Config.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/Net.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

uint16_t ScriptedAta::Read(uint32_t address, int width)
{
  reads.push_back({address, 0, width});
  return static_cast<uint16_t>(0xA000 | (address & 0xFF));
}

void ScriptedAta::Write(uint32_t address, uint16_t value, int width)
{
  writes.push_back({address, value, width});
}

int32_t ScriptedAta::ReadDMA8Mem(uint8_t* buffer, int32_t length)
{
  const size_t n = std::min({static_cast<size_t>(std::max(length, 0)), static_cast<size_t>(chunk),
                             source.size() - sourcePosition});
  std::memcpy(buffer, source.data() + sourcePosition, n);
  sourcePosition += n;
  return static_cast<int32_t>(n);
}

int32_t ScriptedAta::WriteDMA8Mem(const uint8_t* buffer, int32_t length)
{
  const int32_t n = std::min(std::max(length, 0), chunk);
  sink.insert(sink.end(), buffer, buffer + n);
  return n;
}

int32_t ScriptedAta::Open(const std::string& path)
{
  opens.push_back(path);
  return openSucceeds ? 0 : -1;
}

RecordingAdapter::RecordingAdapter(bool blocking, const InternalServerMaker& dhcp, const InternalServerMaker& dns)
  : NetAdapter(dhcp, dns), m_blocking(blocking)
{
}

RecordingAdapter::~RecordingAdapter() = default;

bool RecordingAdapter::recv(NetPacket* packet)
{
  if (NetAdapter::recv(packet))
    return true;
  std::unique_lock lock(m_mutex);
  if (m_blocking)
    m_arrived.wait(lock, [this] { return !m_incoming.empty() || m_closed; });
  if (m_incoming.empty())
    return false;
  *packet = PacketOf(m_incoming.front());
  m_incoming.pop_front();
  m_handedOut++;
  return true;
}

bool RecordingAdapter::send(NetPacket* packet)
{
  LogSentFrame(*packet);
  const bool consumed = NetAdapter::send(packet);
  const std::scoped_lock lock(m_mutex);
  m_sent.push_back(BytesOf(*packet));
  sendAnswers.push_back(consumed);
  return consumed;
}

void RecordingAdapter::close()
{
  {
    const std::scoped_lock lock(m_mutex);
    m_closed = true;
  }
  m_arrived.notify_all();
}

void RecordingAdapter::Give(const Bytes& frame)
{
  {
    const std::scoped_lock lock(m_mutex);
    m_incoming.push_back(frame);
  }
  m_arrived.notify_all();
}

std::vector<Bytes> RecordingAdapter::Sent()
{
  const std::scoped_lock lock(m_mutex);
  return m_sent;
}

int RecordingAdapter::HandedOut()
{
  const std::scoped_lock lock(m_mutex);
  return m_handedOut;
}

NetPacket PacketOf(const Bytes& frame)
{
  NetPacket packet{};
  packet.size = static_cast<int32_t>(frame.size());
  std::memcpy(packet.buffer, frame.data(), frame.size());
  return packet;
}

Bytes BytesOf(const NetPacket& packet)
{
  return Bytes(packet.buffer, packet.buffer + packet.size);
}

Bytes Pattern(size_t count, uint8_t first)
{
  Bytes bytes(count);
  for (size_t i = 0; i < count; i++)
    bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

ScratchCurrentDirectory::ScratchCurrentDirectory()
{
  char dir[] = "/tmp/vemux-dev9-XXXXXX";
  m_dir = mkdtemp(dir);
  m_previous = std::filesystem::current_path();
  std::filesystem::current_path(m_dir);
}

ScratchCurrentDirectory::~ScratchCurrentDirectory()
{
  std::filesystem::current_path(m_previous);
  std::filesystem::remove_all(m_dir);
}

void EnterOwnNetworkNamespace()
{
  ASSERT_EQ(unshare(CLONE_NEWNET | CLONE_NEWNS), 0) << "needs root";
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  ASSERT_EQ(mount("sysfs", "/sys", "sysfs", 0, nullptr), 0);
}

void Dev9Fixture::SetUp()
{
  g_emulator_config.DEV9 = {};
  g_emulator_config.DEV9.EthEnable = true;
  Dev9::SetIopLinks(&links);
  DEV9init();
  fireIntR = false;
  auto scripted = std::make_unique<ScriptedAta>();
  ata = scripted.get();
  dev9.ata = std::move(scripted);
}

void Dev9Fixture::TearDown()
{
  StopNetAdapter();
  nif.reset();
  for (int api = 0; api <= static_cast<int>(VemuxConfig::NetworkAdapterOptions::NetApi::Sockets); api++)
    SetNetAdapterMaker(static_cast<VemuxConfig::NetworkAdapterOptions::NetApi>(api), {});
  DEV9shutdown();
  Dev9::SetIopLinks(nullptr);
  g_emulator_config.DEV9 = {};
}
