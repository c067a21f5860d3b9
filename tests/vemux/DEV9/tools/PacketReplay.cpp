// dev9-packet-replay <in.pcap> <out.pcap>: reads every frame's IPv4 datagram with the packet
// classes and writes it back behind the frame's 14-byte Ethernet header, taken as it stands.
// Frames that carry no IPv4 are copied unchanged; datagrams that cannot be read are left out.
// Prints how many frames were rewritten, copied and left out.
#include "vemux/DEV9/PcapFile.h"

#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/EthernetPacket.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: dev9-packet-replay <in.pcap> <out.pcap>\n");
    return 2;
  }
  std::vector<Frame> frames;
  if (!ReadPcap(argv[1], &frames))
  {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<Frame> written;
  int rewritten = 0, copied = 0, dropped = 0;
  using PacketReader::EthernetPacket;
  for (const Frame& frame : frames)
  {
    NetPacket packet{};
    const bool fits = frame.size() <= static_cast<size_t>(NetPacket::kMaxSize);
    if (fits)
    {
      packet.size = static_cast<int32_t>(frame.size());
      // An empty frame has no bytes to copy, nor an address for them.
      std::copy(frame.begin(), frame.end(), packet.buffer);
    }
    std::unique_ptr<EthernetPacket> ethernet = fits ? EthernetPacket::Parse(packet) : nullptr;
    if (!ethernet || ethernet->protocol != EthernetPacket::kTypeIPv4)
    {
      written.push_back(frame);
      copied++;
      continue;
    }
    auto* payload = static_cast<PacketReader::PayloadPtr*>(ethernet->CarriedPayload());
    std::unique_ptr<PacketReader::IP::IP_Packet> ip =
      PacketReader::IP::IP_Packet::Parse(payload->Data(), payload->ByteLength(), false);
    if (!ip)
    {
      dropped++;
      continue;
    }
    Frame out(frame.begin(), frame.begin() + EthernetPacket::kHeaderLength);
    out.resize(EthernetPacket::kHeaderLength + static_cast<size_t>(ip->ByteLength()));
    int32_t offset = EthernetPacket::kHeaderLength;
    ip->Serialize(out.data(), &offset);
    written.push_back(std::move(out));
    rewritten++;
  }
  if (!WritePcap(argv[2], written))
  {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("rewritten %d copied %d dropped %d\n", rewritten, copied, dropped);
  return 0;
}
