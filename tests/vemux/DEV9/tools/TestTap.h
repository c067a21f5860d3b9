// The TAP device the network tools stand behind.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Makes (or attaches to) the TAP device `name`, frames without a packet-information header, and
// reads its MAC into `mac` when given. -1 on failure, with errno.
inline int OpenTestTap(const char* name, MacAddress* mac)
{
  const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return -1;
  ifreq request{};
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name);
  if (ioctl(fd, TUNSETIFF, &request) < 0 || (mac && ioctl(fd, SIOCGIFHWADDR, &request) < 0))
  {
    close(fd);
    return -1;
  }
  if (mac)
    std::memcpy(mac->bytes.data(), request.ifr_hwaddr.sa_data, mac->bytes.size());
  return fd;
}
