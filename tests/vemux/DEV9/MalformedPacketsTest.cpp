// Frames and packets that cannot be read within their bytes: each reader drops them with an error
// line and reads nothing outside the bytes it is given (the address checker watches the tests run
// over exactly-sized buffers).
#include "JoinedBytes.h"
#include "common/LogRecorder.h"

#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/ARP/ARP_Packet.h"
#include "vemux/DEV9/PacketReader/EthernetPacket.h"
#include "vemux/DEV9/PacketReader/IP/ICMP/ICMP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DNS/DNS_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace PacketReader;
using namespace PacketReader::IP;
using Bytes = std::vector<uint8_t>;

enum class Reader
{
  Ethernet,
  Arp,
  Icmp,
  Udp,
  Tcp,
  Dhcp,
  Dns,
};

struct Malformed
{
  const char* what;
  Reader reader;
  Bytes bytes;
  const char* line;
};

bool Reads(Reader reader, const Bytes& bytes)
{
  const int32_t count = static_cast<int32_t>(bytes.size());
  switch (reader)
  {
    case Reader::Ethernet:
    {
      NetPacket packet{};
      std::copy(bytes.begin(), bytes.end(), packet.buffer);
      packet.size = count;
      return EthernetPacket::Parse(packet) != nullptr;
    }
    case Reader::Arp: return ARP::ARP_Packet::Parse(bytes.data(), count) != nullptr;
    case Reader::Icmp: return ICMP::ICMP_Packet::Parse(bytes.data(), count) != nullptr;
    case Reader::Udp: return UDP::UDP_Packet::Parse(bytes.data(), count) != nullptr;
    case Reader::Tcp: return TCP::TCP_Packet::Parse(bytes.data(), count) != nullptr;
    case Reader::Dhcp: return UDP::DHCP::DHCP_Packet::Parse(bytes.data(), count) != nullptr;
    case Reader::Dns: return UDP::DNS::DNS_Packet::Parse(bytes.data(), count) != nullptr;
  }
  return true;
}

// A TCP header with the given offset byte and options behind it.
Bytes Tcp(uint8_t offsetByte, const Bytes& options)
{
  return Bytes{0, 80, 0, 81, 0, 0, 0, 1, 0, 0, 0, 0, offsetByte, 0x10, 0xFF, 0xFF, 0, 0, 0, 0} + options;
}

// A DNS header with the given counts.
Bytes Dns(uint8_t questions, uint8_t answers)
{
  return {0, 1, 1, 0, 0, questions, 0, answers, 0, 0, 0, 0};
}

// A name of `labels` labels of 63 bytes.
Bytes LongName(int labels)
{
  Bytes name;
  for (int i = 0; i < labels; i++)
  {
    name.push_back(63);
    name.insert(name.end(), 63, 'x');
  }
  name.push_back(0);
  return name;
}

// A chain of `count` pointers, each to the next, ending at a root name.
Bytes PointerChain(int count)
{
  Bytes chain;
  for (int i = 0; i < count; i++)
  {
    const int next = 12 + 2 * (i + 1);
    chain.push_back(static_cast<uint8_t>(0xC0 | next >> 8));
    chain.push_back(static_cast<uint8_t>(next));
  }
  chain.push_back(0);
  return chain;
}

TEST(MalformedPackets, AreDroppedWithALineAndReadWithinTheirBytes)
{
  const char* tcpOption = "DEV9: TCP_Packet: Option";
  const char* dnsMalformed = "DEV9: DNS_Packet: Malformed message";
  const Malformed cases[] = {
    {"a frame shorter than its header", Reader::Ethernet, Bytes(13, 0xFF), "DEV9: EthernetPacket: Frame of 13 bytes"},
    {"an empty frame", Reader::Ethernet, {}, "DEV9: EthernetPacket: Frame of 0 bytes"},
    {"ARP without its fixed fields", Reader::Arp, {0, 1, 8, 0, 6, 4, 0}, "DEV9: ARP_Packet: 7 bytes"},
    {"ARP addresses past the bytes", Reader::Arp, Bytes{0, 1, 8, 0, 6, 4, 0, 1} + Bytes(19),
     "DEV9: ARP_Packet: 27 bytes"},
    {"ARP with long addresses", Reader::Arp, Bytes{0, 1, 8, 0, 255, 255, 0, 1} + Bytes(100), "DEV9: ARP_Packet: 108"},
    {"ICMP shorter than its header", Reader::Icmp, {8, 0, 0, 0, 0, 1, 0}, "DEV9: ICMP_Packet: Only 7 bytes"},
    {"UDP shorter than its header", Reader::Udp, {0, 53, 0, 53, 0, 8, 0}, "DEV9: UDP_Packet: Only 7 bytes"},
    {"UDP length field below the header", Reader::Udp, {0, 53, 0, 53, 0, 7, 0, 0, 1}, "DEV9: UDP_Packet: Length 7"},
    {"TCP shorter than its header", Reader::Tcp, Bytes(19), "DEV9: TCP_Packet: Only 19 bytes"},
    {"TCP header length below 20", Reader::Tcp, Tcp(0x40, {}), "DEV9: TCP_Packet: Header length 16"},
    {"TCP header length past the bytes", Reader::Tcp, Tcp(0xF0, {1, 1, 1, 1}), "DEV9: TCP_Packet: Header length 60"},
    {"TCP option length 0", Reader::Tcp, Tcp(0x60, {2, 0, 0, 0}), tcpOption},
    {"TCP option length 1", Reader::Tcp, Tcp(0x60, {8, 1, 0, 0}), tcpOption},
    {"TCP option past the header", Reader::Tcp, Tcp(0x60, {1, 8, 10, 0, 0, 0, 0, 0}), tcpOption},
    {"TCP option length byte past the header", Reader::Tcp, Tcp(0x60, {1, 1, 1, 2}), tcpOption},
    {"DHCP without its fixed fields", Reader::Dhcp, Bytes(239), "DEV9: DHCP_Packet: Only 239 bytes"},
    {"DNS shorter than its header", Reader::Dns, Bytes(11), dnsMalformed},
    {"DNS counting a question it lacks", Reader::Dns, Dns(1, 0), dnsMalformed},
    {"DNS label past the bytes", Reader::Dns, Dns(1, 0) + Bytes{5, 'a', 'b'}, dnsMalformed},
    {"DNS name without its end", Reader::Dns, Dns(1, 0) + Bytes{1, 'a'}, dnsMalformed},
    {"DNS question without type and class", Reader::Dns, Dns(1, 0) + Bytes{0, 0, 1}, dnsMalformed},
    {"DNS pointer cut in half", Reader::Dns, Dns(1, 0) + Bytes{0xC0}, dnsMalformed},
    {"DNS pointer past the bytes", Reader::Dns, Dns(1, 0) + Bytes{0xC0, 200} + kTypeAClassIn, dnsMalformed},
    {"DNS pointer to itself", Reader::Dns, Dns(1, 0) + Bytes{0xC0, 12} + kTypeAClassIn, dnsMalformed},
    {"DNS pointers to each other", Reader::Dns, Dns(1, 0) + Bytes{0xC0, 14, 0xC0, 12} + kTypeAClassIn, dnsMalformed},
    {"DNS labels looping through a pointer", Reader::Dns, Dns(1, 0) + Bytes{1, 'a', 0xC0, 12} + kTypeAClassIn,
     dnsMalformed},
    {"DNS name of 128 pointers", Reader::Dns, Dns(1, 0) + PointerChain(128) + kTypeAClassIn, dnsMalformed},
    {"DNS name longer than 255 bytes", Reader::Dns, Dns(1, 0) + LongName(4) + kTypeAClassIn, dnsMalformed},
    {"DNS record data past the bytes", Reader::Dns,
     Dns(0, 1) + Bytes{0} + kTypeAClassIn + Bytes{0, 0, 0, 1, 0, 5, 1, 2, 3, 4}, dnsMalformed},
    {"DNS record without its length", Reader::Dns, Dns(0, 1) + Bytes{0} + kTypeAClassIn + Bytes{0, 0, 0, 1, 0},
     dnsMalformed},
  };
  for (const Malformed& c : cases)
  {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.bytes;
    bytes.shrink_to_fit();
    LogRecorder errors;
    EXPECT_FALSE(Reads(c.reader, bytes));
    EXPECT_NE(errors.Text().find(c.line), std::string::npos) << errors.Text();
  }
}

TEST(MalformedPackets, LimitsOfNamesAreReadable)
{
  // 127 pointers, and a name of 255 bytes, are still names.
  const Bytes chain = Dns(1, 0) + PointerChain(127) + kTypeAClassIn;
  Bytes longest = LongName(3);
  longest.insert(longest.end() - 1, {61});
  longest.insert(longest.end() - 1, 61, 'y');
  ASSERT_EQ(longest.size(), 255u);
  for (const Bytes& message : {chain, Dns(1, 0) + longest + kTypeAClassIn})
  {
    std::unique_ptr<UDP::DNS::DNS_Packet> dns =
      UDP::DNS::DNS_Packet::Parse(message.data(), static_cast<int32_t>(message.size()));
    ASSERT_NE(dns, nullptr);
    EXPECT_EQ(dns->questions.size(), 1u);
  }
}

} // namespace
