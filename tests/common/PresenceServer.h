#pragma once

#include "common/YAML.h"
#include "platform/richpresence/PresenceFrames.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A stand-in for the chat client's presence service on one of the Unix sockets "discord-ipc-N" of
// a folder, on a thread of its own. It records every frame it receives, parsed, with the number of
// the connection it came on, and answers the handshake as its mode says. Every wait also watches a
// stop pipe, so destroying the server ends it at once.
class PresenceServer
{
public:
  enum class Mode
  {
    Answer, // READY to a handshake, as the service does
    Close,  // closes each connection as soon as it has its handshake
    Silent, // accepts and reads, and never answers
  };

  struct Received
  {
    int connection;
    RichPresence::Opcode opcode;
    std::string json;
    YAML::Node document;
  };

  explicit PresenceServer(const std::string& folder, Mode mode = Mode::Answer, int index = 0)
    : m_path(RichPresence::SocketPath(folder, index)), m_mode(mode)
  {
    if (pipe(m_stop) != 0)
      return;
    ::unlink(m_path.c_str());
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    m_path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_listener, 4) != 0)
      return;
    m_thread = std::thread([this] { Serve(); });
  }

  ~PresenceServer()
  {
    if (m_stop[1] >= 0)
      [[maybe_unused]] const ssize_t written = write(m_stop[1], "x", 1);
    if (m_thread.joinable())
      m_thread.join();
    for (int fd : {m_listener, m_stop[0], m_stop[1]})
    {
      if (fd >= 0)
        close(fd);
    }
    ::unlink(m_path.c_str());
  }
  PresenceServer(const PresenceServer&) = delete;
  PresenceServer& operator=(const PresenceServer&) = delete;

  void SetMode(Mode mode)
  {
    const std::lock_guard lock(m_mutex);
    m_mode = mode;
  }

  std::vector<Received> Frames()
  {
    const std::lock_guard lock(m_mutex);
    return m_frames;
  }
  int Connections()
  {
    const std::lock_guard lock(m_mutex);
    return m_connections;
  }
  // The SET_ACTIVITY commands received after the READY answer of a connection.
  std::vector<Received> Commands()
  {
    std::vector<Received> commands;
    for (Received& frame : Frames())
    {
      if (frame.opcode == RichPresence::Opcode::Frame && frame.document["cmd"].IsScalar() &&
          frame.document["cmd"].Scalar() == "SET_ACTIVITY")
        commands.push_back(std::move(frame));
    }
    return commands;
  }

private:
  void Serve()
  {
    struct Peer
    {
      int fd;
      int number;
      std::string inbox;
    };
    std::vector<Peer> peers;
    for (;;)
    {
      std::vector<pollfd> fds = {{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
      for (const Peer& peer : peers)
        fds.push_back({peer.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0 || (fds[0].revents & POLLIN))
        break;
      // A peer accepted below was not polled this round.
      const size_t polled = peers.size();
      if (fds[1].revents & POLLIN)
      {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
        {
          const std::lock_guard lock(m_mutex);
          peers.push_back({fd, ++m_connections, {}});
        }
      }
      std::vector<Peer> open;
      for (size_t i = 0; i < peers.size(); i++)
      {
        Peer& peer = peers[i];
        bool keep = true;
        if (i < polled && (fds[2 + i].revents & (POLLIN | POLLHUP | POLLERR)))
        {
          char buffer[4096];
          const ssize_t got = recv(peer.fd, buffer, sizeof(buffer), 0);
          if (got <= 0)
            keep = false;
          else
            peer.inbox.append(buffer, static_cast<size_t>(got));
          while (keep && !peer.inbox.empty())
          {
            const std::optional<RichPresence::DecodedFrame> frame = RichPresence::DecodeFrame(peer.inbox);
            if (!frame)
              break;
            peer.inbox.erase(0, frame->size);
            keep = Handle(peer.fd, peer.number, *frame);
          }
        }
        if (keep)
          open.push_back(std::move(peer));
        else
          close(peer.fd);
      }
      peers = std::move(open);
    }
    for (const Peer& peer : peers)
      close(peer.fd);
  }

  // False when the connection is to be closed.
  bool Handle(int fd, int connection, const RichPresence::DecodedFrame& frame)
  {
    Mode mode;
    {
      const std::lock_guard lock(m_mutex);
      std::optional<YAML::Node> document = ParseYAMLFromString(frame.json, "frame", nullptr, false);
      m_frames.push_back({connection, frame.opcode, frame.json, document ? *document : YAML::Node()});
      mode = m_mode;
    }
    if (frame.opcode != RichPresence::Opcode::Handshake)
      return true;
    if (mode == Mode::Close)
      return false;
    if (mode == Mode::Answer)
    {
      const std::string ready = RichPresence::EncodeFrame(
        RichPresence::Opcode::Frame, R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY","nonce":null})");
      [[maybe_unused]] const ssize_t sent = send(fd, ready.data(), ready.size(), MSG_NOSIGNAL);
    }
    return true;
  }

  std::string m_path;
  int m_stop[2] = {-1, -1};
  int m_listener = -1;
  std::mutex m_mutex;
  Mode m_mode;
  int m_connections = 0;
  std::vector<Received> m_frames;
  std::thread m_thread;
};
