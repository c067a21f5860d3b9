// scapy's frames of the cases the readers must refuse or carry as they stand, each read layer by
// layer within exactly its own bytes.
#include "PacketLayers.h"
#include "common/LogRecorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// The frames of reader-cases.pcap by the names in reader-cases.names.
std::map<std::string, Frame> ReaderCases()
{
  std::vector<Frame> frames;
  EXPECT_TRUE(ReadPcap(kFixtures + "/reader-cases.pcap", &frames));
  std::ifstream names(kFixtures + "/reader-cases.names");
  std::map<std::string, Frame> cases;
  std::string name;
  for (size_t i = 0; std::getline(names, name) && i < frames.size(); i++)
    cases[name] = frames[i];
  EXPECT_EQ(cases.size(), frames.size());
  return cases;
}

enum class Transport
{
  None, // not read, or carried as bytes
  Udp,
  Tcp,
};

struct ReaderCase
{
  const char* name;
  bool ip;
  Transport transport;
  // A line the readers log, or "" for none expected.
  const char* line;
  // The datagram built anew from what was read, its transport checksum computed afresh, is
  // written as scapy wrote it.
  bool writtenBack = false;
  bool ethernet = true;
};

// The datagram of `layers` built anew from the values read.
Frame Rewritten(FrameLayers& layers)
{
  using namespace PacketReader::IP;
  const IP_Packet& read = *layers.ip;
  IP_Packet ip(layers.tcp ? layers.tcp->Duplicate() : layers.udp->Duplicate());
  ip.typeOfService = read.typeOfService;
  ip.identification = read.identification;
  ip.fragmentBytes[0] = read.fragmentBytes[0];
  ip.fragmentBytes[1] = read.fragmentBytes[1];
  ip.timeToLive = read.timeToLive;
  ip.sourceIP = read.sourceIP;
  ip.destinationIP = read.destinationIP;
  for (const std::unique_ptr<IPOption>& option : read.options)
    ip.options.emplace_back(static_cast<IPOption*>(option->Duplicate().release()));
  return PacketReader::SerializedBytes(ip);
}

TEST(ReaderCases, ScapysFramesAreReadAsTheirCaseSays)
{
  const ReaderCase table[] = {
    {"ipv6-as-ipv4", false, Transport::None, "DEV9: IP_Packet: Version 6, dropping"},
    {"version-5", false, Transport::None, "DEV9: IP_Packet: Version 5, dropping"},
    {"version-0", false, Transport::None, "DEV9: IP_Packet: Version 0, dropping"},
    {"udp-later-fragment", true, Transport::None, ""},
    {"tcp-later-fragment", true, Transport::None, ""},
    {"udp-first-fragment", true, Transport::Udp, "DEV9: UDP_Packet: Unexpected Length"},
    {"tcp-loose-source-route", true, Transport::Tcp, "", true},
    {"udp-strict-source-route", true, Transport::Udp, "", true},
    {"tcp-route-done", true, Transport::Tcp, "", true},
    {"empty-frame", false, Transport::None, "DEV9: EthernetPacket: Frame of 0 bytes", false, false},
  };
  const std::map<std::string, Frame> cases = ReaderCases();
  for (const ReaderCase& c : table)
  {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cases.count(c.name));
    LogRecorder log;
    std::unique_ptr<FrameLayers> layers = ReadLayers(cases.at(c.name));
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->ethernet != nullptr, c.ethernet);
    EXPECT_EQ(layers->ip != nullptr, c.ip);
    EXPECT_EQ(layers->udp != nullptr, c.transport == Transport::Udp);
    EXPECT_EQ(layers->tcp != nullptr, c.transport == Transport::Tcp);
    EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
    const Frame& frame = cases.at(c.name);
    if (c.writtenBack)
    {
      EXPECT_EQ(Rewritten(*layers), Frame(frame.begin() + 14, frame.end()));
    }
    if (c.ip && c.transport == Transport::None)
    {
      // Carried as the bytes that follow the header, unchanged when written.
      const size_t start = 14 + static_cast<size_t>(layers->ip->HeaderLength());
      PacketReader::IP::IP_Payload* carried = layers->ip->CarriedPayload();
      ASSERT_NE(BorrowedBytes(carried), nullptr);
      EXPECT_EQ(Frame(BorrowedBytes(carried), BorrowedBytes(carried) + carried->ByteLength()),
                Frame(frame.begin() + static_cast<std::ptrdiff_t>(start), frame.end()));
    }
  }
}

} // namespace
