#include "vemux/PINE/PINEServer.h"

#include "common/Logger.h"
#include "common/Threading.h"
#include "platform/netif/Sockets.h"
#include "platform/netif/StreamConnections.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr LogColor kRed = 3;
constexpr int kListenBacklog = 4096;

std::atomic<int> s_listen_socket{-1};
std::atomic<int> s_client_socket{-1};
std::atomic<bool> s_stop{true};
std::atomic<int> s_slot{0};
std::thread s_thread;
// Taken around handing a socket over and closing it, so that Stop never shuts down a descriptor
// number the server thread has already closed and the system may have reused.
std::mutex s_socket_mutex;
// Sized at the first start and kept, with their contents, until the process ends.
std::vector<uint8_t> s_request_buffer;
std::vector<uint8_t> s_reply_buffer;

bool Fail(const char* message)
{
  LogInfoColoured(kRed, "%s", message);
  PINEServer::Stop();
  return false;
}

void CloseClient()
{
  std::lock_guard lock(s_socket_mutex);
  netif::closeSocket(s_client_socket.exchange(-1));
}

uint32_t SizeField(const uint8_t* at)
{
  uint32_t size;
  std::memcpy(&size, at, 4);
  return size;
}

} // namespace

bool PINEServer::Start(int slot)
{
  if (s_thread.joinable())
    Stop();
  s_stop.store(false);
  s_slot.store(slot);

  const int fd = netif::openStreamSocket();
  // A negative slot is refused as well as one past the port range.
  if (fd < 0 || slot < 0 || slot > 65535)
  {
    netif::closeSocket(fd);
    return Fail("PINE: Cannot open socket! Shutting down...");
  }
  s_listen_socket.store(fd);
  // A restart binds past connections of the previous run still in TIME_WAIT.
  netif::setReuseAddress(fd);
  if (!netif::bindSocket(fd, netif::Ipv4{127, 0, 0, 1}, static_cast<uint16_t>(slot)))
    return Fail("PINE: Error while binding to socket! Shutting down...");
  if (!netif::listenSocket(fd, kListenBacklog))
    return Fail("PINE: Cannot listen for connections! Shutting down...");

  s_reply_buffer.resize(kReplyBufferSize);
  s_request_buffer.resize(kMaxRequestSize);
  // Nothing stops the server when the machine shuts down; at process exit the thread is ended
  // before the thread object is destroyed.
  static const bool s_stop_at_exit = std::atexit([] { PINEServer::Stop(); }) == 0;
  (void)s_stop_at_exit;
  s_thread = std::thread(ServerThreadMain);
  return true;
}

void PINEServer::Stop()
{
  s_stop.store(true);
  {
    // Shutting a socket down wakes the thread out of accept or receive; the descriptors stay open
    // until the thread has ended, so their numbers cannot be reused under it.
    std::lock_guard lock(s_socket_mutex);
    if (const int fd = s_listen_socket.load(); fd >= 0)
      netif::shutdownBoth(fd);
    if (const int fd = s_client_socket.load(); fd >= 0)
      netif::shutdownBoth(fd);
  }
  if (s_thread.joinable())
    s_thread.join();
  netif::closeSocket(s_listen_socket.exchange(-1));
  netif::closeSocket(s_client_socket.exchange(-1));
}

bool PINEServer::IsRunning()
{
  return !s_stop.load(std::memory_order_acquire);
}

int PINEServer::CurrentSlot()
{
  return s_slot.load();
}

void PINEServer::ServerThreadMain()
{
  Threading::NameCurrentThread("PINE Server");
  while (!s_stop.load())
  {
    const int client = netif::acceptConnection(s_listen_socket.load());
    if (client < 0)
    {
      if (s_stop.load())
        break;
      LogInfoColoured(kRed, "PINE: Cannot accept a connection: %s", std::strerror(errno));
      // Out of descriptors or memory: give the system a moment rather than spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    {
      std::lock_guard lock(s_socket_mutex);
      s_client_socket.store(client);
    }
    LogInfo("PINE: New client with FD %d connected.", client);
    ServeClient();
    LogInfo("PINE: Client disconnected.");
    CloseClient();
  }
}

void PINEServer::ServeClient()
{
  const int fd = s_client_socket.load();
  uint8_t* const buffer = s_request_buffer.data();
  // Bytes in the buffer: the current request's start, and after a complete request the start of
  // the next, which a client may send without waiting for the reply.
  uint32_t filled = 0;
  while (!s_stop.load())
  {
    if (filled >= 4)
    {
      const uint32_t size = SizeField(buffer);
      if (size < 4 || size > kMaxRequestSize)
      {
        filled = 0;
        continue;
      }
      if (filled >= size)
      {
        const uint32_t reply_size = BuildReply(std::span<const uint8_t>(buffer + 4, size - 4), s_reply_buffer, size - 4);
        if (!netif::sendAll(fd, s_reply_buffer.data(), reply_size))
          return;
        std::memmove(buffer, buffer + size, filled - size);
        filled -= size;
        continue;
      }
    }
    const long received = netif::receiveBlocking(fd, buffer + filled, kMaxRequestSize - filled);
    if (received <= 0)
      return;
    filled += static_cast<uint32_t>(received);
  }
}
