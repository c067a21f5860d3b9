#include "platform/richpresence/RichPresence.h"

#include "platform/richpresence/PresenceFrames.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "platform/posix/UniqueFd.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// What the callers want published; the worker's copy is compared by generation.
struct Wanted
{
  std::optional<RichPresence::Activity> activity;
  uint64_t generation = 0;
  bool stop = false;
};

class PresenceWorker
{
public:
  PresenceWorker(std::string application_id, std::string folder, posix::UniqueFd wake)
    : m_application_id(std::move(application_id)), m_folder(std::move(folder)), m_wake(std::move(wake)),
      m_thread([this] { Run(); })
  {
  }
  ~PresenceWorker()
  {
    {
      const std::lock_guard lock(m_mutex);
      m_wanted.stop = true;
    }
    Wake();
    m_thread.join();
  }

  // Null clears the activity.
  void Publish(const RichPresence::Activity* activity)
  {
    {
      const std::lock_guard lock(m_mutex);
      m_wanted.activity = activity ? std::optional(*activity) : std::nullopt;
      m_wanted.generation++;
    }
    Wake();
  }

private:
  void Run();
  bool Connect();
  void Disconnect();
  // Writes what the outbox holds as far as the socket takes it; false when the connection broke.
  bool Flush();
  // Reads and handles the service's frames; false when the connection ended.
  bool Receive();
  void Wake();
  void DrainWake();

  const std::string m_application_id;
  const std::string m_folder;
  const posix::UniqueFd m_wake;

  std::mutex m_mutex;
  Wanted m_wanted;

  // Worker state.
  posix::UniqueFd m_socket;
  bool m_ready = false;
  std::string m_inbox;
  std::string m_outbox;
  uint64_t m_sent_generation = 0;
  uint64_t m_nonce = 0;
  Clock::time_point m_next_attempt{};
  Clock::time_point m_answer_deadline{};

  std::thread m_thread;
};

std::unique_ptr<PresenceWorker> s_worker;

int MillisecondsUntil(Clock::time_point when)
{
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::max<int64_t>(left, 0));
}

} // namespace

bool PresenceWorker::Connect()
{
  for (int index = 0; index < RichPresence::kSocketCount; index++)
  {
    const std::string path = RichPresence::SocketPath(m_folder, index);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
      return false;
    path.copy(address.sun_path, path.size());
    posix::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid())
      return false;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
      continue;
    // In a shared folder such as /tmp another user could listen in the service's place.
    ucred peer{};
    socklen_t peer_size = sizeof(peer);
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 || peer.uid != ::getuid())
    {
      LogVerbose("Rich presence: %s belongs to another user, skipped", path.c_str());
      continue;
    }
    LogVerbose("Rich presence: connected to %s", path.c_str());
    m_socket = std::move(socket);
    m_ready = false;
    m_inbox.clear();
    m_outbox = RichPresence::EncodeFrame(RichPresence::Opcode::Handshake,
                                         RichPresence::HandshakeJson(m_application_id));
    m_answer_deadline = Clock::now() + std::chrono::seconds(RichPresence::kAnswerSeconds);
    return true;
  }
  return false;
}

void PresenceWorker::Disconnect()
{
  m_socket.reset();
  m_ready = false;
  m_inbox.clear();
  m_outbox.clear();
  m_next_attempt = Clock::now() + std::chrono::seconds(RichPresence::kRetrySeconds);
}

bool PresenceWorker::Flush()
{
  while (!m_outbox.empty())
  {
    const ssize_t written = ::send(m_socket.get(), m_outbox.data(), m_outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    m_outbox.erase(0, static_cast<size_t>(written));
  }
  return true;
}

bool PresenceWorker::Receive()
{
  char buffer[4096];
  for (;;)
  {
    const ssize_t got = ::recv(m_socket.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got == 0)
      return false;
    if (got < 0)
    {
      if (errno == EINTR)
        continue;
      break;
    }
    m_inbox.append(buffer, static_cast<size_t>(got));
  }
  if (errno != EAGAIN && errno != EWOULDBLOCK)
    return false;
  while (const std::optional<RichPresence::DecodedFrame> frame = RichPresence::DecodeFrame(m_inbox))
  {
    m_inbox.erase(0, frame->size);
    switch (frame->opcode)
    {
      case RichPresence::Opcode::Frame:
        if (!m_ready && RichPresence::IsReadyDispatch(frame->json))
        {
          m_ready = true;
          // A new connection shows nothing until it is told the activity of the moment.
          m_sent_generation = 0;
        }
        break;
      case RichPresence::Opcode::Ping:
        m_outbox += RichPresence::EncodeFrame(RichPresence::Opcode::Pong, frame->json);
        break;
      case RichPresence::Opcode::Close:
        LogVerbose("Rich presence: the service closed the connection: %s", frame->json.c_str());
        return false;
      default:
        break;
    }
  }
  return !RichPresence::FrameTooLong(m_inbox);
}

void PresenceWorker::Wake()
{
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wake.get(), &one, sizeof(one));
}

void PresenceWorker::DrainWake()
{
  uint64_t count;
  while (::read(m_wake.get(), &count, sizeof(count)) > 0)
  {
  }
}

void PresenceWorker::Run()
{
  const int64_t pid = ::getpid();
  for (;;)
  {
    Wanted wanted;
    {
      const std::lock_guard lock(m_mutex);
      wanted = m_wanted;
    }
    if (!m_socket.valid() && !wanted.stop && Clock::now() >= m_next_attempt && !Connect())
      m_next_attempt = Clock::now() + std::chrono::seconds(RichPresence::kRetrySeconds);

    // One command at a time: a service that reads slowly sees only the latest activity.
    if (m_socket.valid() && !Flush())
      Disconnect();
    if (m_ready && m_outbox.empty() && wanted.generation != m_sent_generation)
    {
      const RichPresence::Activity* activity = wanted.activity ? &*wanted.activity : nullptr;
      m_outbox = RichPresence::EncodeFrame(RichPresence::Opcode::Frame,
                                           RichPresence::SetActivityJson(pid, activity, ++m_nonce));
      m_sent_generation = wanted.generation;
      if (!Flush())
        Disconnect();
    }
    if (wanted.stop)
      break;

    int timeout = -1;
    if (!m_socket.valid())
      timeout = MillisecondsUntil(m_next_attempt);
    else if (!m_ready)
      timeout = MillisecondsUntil(m_answer_deadline);
    pollfd fds[2] = {{m_wake.get(), POLLIN, 0}, {m_socket.get(), POLLIN, 0}};
    if (m_socket.valid() && !m_outbox.empty())
      fds[1].events |= POLLOUT;
    ::poll(fds, m_socket.valid() ? 2 : 1, timeout);
    if (fds[0].revents & POLLIN)
      DrainWake();
    if (m_socket.valid() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !Receive())
      Disconnect();
    if (m_socket.valid() && !m_ready && Clock::now() >= m_answer_deadline)
    {
      LogVerbose("Rich presence: the service did not answer the handshake.");
      Disconnect();
    }
  }
  m_socket.reset();
}

bool RichPresence::Initialize(std::string_view application_id, Error* error)
{
  s_worker.reset();
  posix::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid())
  {
    Error::ReportErrnoPrefixed(error, "Failed to start the rich presence worker: ", errno);
    return false;
  }
  s_worker = std::make_unique<PresenceWorker>(std::string(application_id), SocketFolder(), std::move(wake));
  return true;
}

void RichPresence::UpdatePresence(const Activity& activity)
{
  if (s_worker)
    s_worker->Publish(&activity);
}

void RichPresence::ClearPresence()
{
  if (s_worker)
    s_worker->Publish(nullptr);
}

// No event handlers are installed (the machine asks for none) and the worker reads the service's
// answers itself, so there is nothing to hand on here.
void RichPresence::RunCallbacks()
{
}

void RichPresence::Shutdown()
{
  s_worker.reset();
}
