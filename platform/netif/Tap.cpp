#include "platform/netif/Tap.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace netif {

namespace {

bool copyName(const std::string& name, char (&out)[IFNAMSIZ]) {
  if (name.empty() || name.size() >= IFNAMSIZ)
    return false;
  std::memset(out, 0, IFNAMSIZ);
  std::memcpy(out, name.data(), name.size());
  return true;
}

bool interfaceRequest(const std::string& name, unsigned long request, ifreq* ifr) {
  std::memset(ifr, 0, sizeof(*ifr));
  if (!copyName(name, ifr->ifr_name))
    return false;
  posix::UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  return sock.valid() && ::ioctl(sock.get(), request, ifr) == 0;
}

}  // namespace

posix::UniqueFd openTap(const std::string& name, std::string* error) {
  ifreq ifr{};
  if (!copyName(name, ifr.ifr_name)) {
    *error = "bad interface name '" + name + "'";
    return {};
  }
  posix::UniqueFd fd(::open("/dev/net/tun", O_RDWR | O_CLOEXEC));
  if (!fd.valid()) {
    *error = std::string("/dev/net/tun: ") + std::strerror(errno);
    return {};
  }
  ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
  if (::ioctl(fd.get(), TUNSETIFF, &ifr) != 0) {
    *error = "TUNSETIFF " + name + ": " + std::strerror(errno);
    return {};
  }
  return fd;
}

std::vector<std::string> listTapInterfaces() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
    std::ifstream flags(entry.path() / "tun_flags");
    unsigned long value = 0;
    if (flags >> std::hex >> value && (value & IFF_TAP))
      names.push_back(entry.path().filename().string());
  }
  return names;
}

std::optional<std::array<std::uint8_t, 6>> hardwareAddress(const std::string& name) {
  ifreq ifr;
  if (!interfaceRequest(name, SIOCGIFHWADDR, &ifr))
    return std::nullopt;
  std::array<std::uint8_t, 6> mac;
  std::memcpy(mac.data(), ifr.ifr_hwaddr.sa_data, mac.size());
  return mac;
}

bool interfaceUp(const std::string& name) {
  ifreq ifr;
  return interfaceRequest(name, SIOCGIFFLAGS, &ifr) && (ifr.ifr_flags & IFF_UP);
}

std::string masterInterface(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path master = std::filesystem::read_symlink("/sys/class/net/" + name + "/master", ec);
  return ec ? std::string() : master.filename().string();
}

posix::UniqueFd makeWakeEvent() {
  return posix::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void signalWakeEvent(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof(one));
}

long readFrame(int fd, void* buffer, std::size_t size) {
  ssize_t n;
  do
    n = ::read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

bool writeFrame(int fd, const void* frame, std::size_t length) {
  ssize_t n;
  do
    n = ::write(fd, frame, length);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(length);
}

bool waitReadable(int fd, int wake) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  while (true) {
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0 || (fds[1].revents & POLLIN))
      return false;
    if (fds[0].revents & POLLIN)
      return true;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
      return false;
  }
}

}  // namespace netif
