#include "platform/netif/IcmpEcho.h"

#include "platform/netif/MessageHeader.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace netif {

namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kEchoRequest = 8;

std::uint16_t checksum(const std::uint8_t* bytes, std::size_t length)
{
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < length; i += 2)
    sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (length & 1)
    sum += static_cast<std::uint32_t>(bytes[length - 1] << 8);
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

Ipv4 addressOf(const sockaddr_in& sa)
{
  Ipv4 address;
  std::memcpy(address.data(), &sa.sin_addr, 4);
  return address;
}

// The ICMP error a local route gives instead of sending.
std::optional<EchoOutcome> localError(int error, Ipv4 from)
{
  EchoOutcome outcome{EchoOutcome::Kind::Error, 3, 0, from, {}};
  switch (error)
  {
    case ENETUNREACH: outcome.code = 0; return outcome;
    case EHOSTUNREACH: outcome.code = 1; return outcome;
    case EMSGSIZE: outcome.code = 4; return outcome;
    default: return std::nullopt;
  }
}

}  // namespace

IcmpEcho::IcmpEcho()
{
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
  pingSocket = fd >= 0;
  if (fd < 0)
    fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
}

IcmpEcho::~IcmpEcho()
{
  if (fd >= 0)
    close(fd);
}

bool IcmpEcho::start(Ipv4 local, Ipv4 to, std::uint8_t ttl, const std::uint8_t idSeq[4], const std::uint8_t* data,
                     std::size_t length, std::chrono::milliseconds timeout)
{
  destination = to;
  std::memcpy(idAndSequence, idSeq, 4);
  deadline = std::chrono::steady_clock::now() + timeout;
  const int ttlValue = ttl;
  const int on = 1;
  if (setsockopt(fd, IPPROTO_IP, IP_TTL, &ttlValue, sizeof(ttlValue)) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof(on)) != 0)
    return false;
  if (local != Ipv4{})
  {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    std::memcpy(&sa.sin_addr, local.data(), 4);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0)
      return false;
  }

  std::vector<std::uint8_t> message = {kEchoRequest, 0, 0, 0, idSeq[0], idSeq[1], idSeq[2], idSeq[3]};
  message.insert(message.end(), data, data + length);
  const std::uint16_t sum = checksum(message.data(), message.size());
  message[2] = static_cast<std::uint8_t>(sum >> 8);
  message[3] = static_cast<std::uint8_t>(sum);

  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  std::memcpy(&sa.sin_addr, to.data(), 4);
  if (sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) >= 0)
    return true;
  const int error = errno;
  settled = localError(error, local != Ipv4{} ? local : to);
  errno = error;
  return settled.has_value();
}

std::optional<EchoOutcome> IcmpEcho::poll()
{
  if (settled)
    return std::exchange(settled, std::nullopt);
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0)
  {
    std::optional<EchoOutcome> outcome;
    if (p.revents & POLLERR)
      outcome = readErrorQueue();
    else if (p.revents & POLLIN)
      outcome = pingSocket ? readPing() : readRaw();
    else
      break;
    if (outcome)
      return outcome;
  }
  if (std::chrono::steady_clock::now() >= deadline)
    return EchoOutcome{EchoOutcome::Kind::TimedOut, 0, 0, {}, {}};
  return std::nullopt;
}

std::optional<EchoOutcome> IcmpEcho::readErrorQueue()
{
  std::uint8_t quoted[576];
  std::uint8_t control[512];
  sockaddr_in target{};
  iovec io{quoted, sizeof(quoted)};
  msghdr message = receiveHeader(&target, &io, control, sizeof(control));
  if (recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
    return std::nullopt;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
  {
    if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
      continue;
    const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
    const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
    const Ipv4 from = offender->sin_family == AF_INET ? addressOf(*offender) : destination;
    if (error->ee_origin == SO_EE_ORIGIN_ICMP)
      return EchoOutcome{EchoOutcome::Kind::Error, error->ee_type, error->ee_code, from, {}};
    if (auto local = localError(static_cast<int>(error->ee_errno), from))
      return local;
    return EchoOutcome{EchoOutcome::Kind::Unexpected, -1, static_cast<int>(error->ee_errno), from, {}};
  }
  return std::nullopt;
}

std::optional<EchoOutcome> IcmpEcho::readPing()
{
  std::uint8_t buffer[65536];
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  const long n = recvfrom(fd, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
  // The kernel hands a ping socket only the replies to its own identifier.
  if (n < 8 || buffer[0] != kEchoReply || std::memcmp(&buffer[6], &idAndSequence[2], 2) != 0)
    return std::nullopt;
  return EchoOutcome{EchoOutcome::Kind::Reply, 0, 0, addressOf(from), {buffer + 8, buffer + n}};
}

std::optional<EchoOutcome> IcmpEcho::readRaw()
{
  std::uint8_t buffer[65536];
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  const long n = recvfrom(fd, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
  if (n < 20)
    return std::nullopt;
  // A raw socket sees every ICMP message the host gets: keep the reply to this request, or an
  // error that quotes it.
  const long headerLength = (buffer[0] & 0x0F) * 4;
  if (headerLength < 20 || n < headerLength + 8)
    return std::nullopt;
  const std::uint8_t* icmp = buffer + headerLength;
  const long icmpLength = n - headerLength;
  if (icmp[0] == kEchoReply)
  {
    if (std::memcmp(icmp + 4, idAndSequence, 4) != 0 || addressOf(from) != destination)
      return std::nullopt;
    return EchoOutcome{EchoOutcome::Kind::Reply, 0, 0, addressOf(from), {icmp + 8, icmp + icmpLength}};
  }
  if (icmp[0] != 3 && icmp[0] != 4 && icmp[0] != 5 && icmp[0] != 11 && icmp[0] != 12)
    return std::nullopt;
  const std::uint8_t* inner = icmp + 8;
  const long innerLength = icmpLength - 8;
  if (innerLength < 20)
    return std::nullopt;
  const long innerHeader = (inner[0] & 0x0F) * 4;
  if (innerHeader < 20 || innerLength < innerHeader + 8 || inner[9] != IPPROTO_ICMP ||
      std::memcmp(inner + 16, destination.data(), 4) != 0)
    return std::nullopt;
  const std::uint8_t* request = inner + innerHeader;
  if (request[0] != kEchoRequest || std::memcmp(request + 4, idAndSequence, 4) != 0)
    return std::nullopt;
  return EchoOutcome{EchoOutcome::Kind::Error, icmp[0], icmp[1], addressOf(from), {}};
}

}  // namespace netif
