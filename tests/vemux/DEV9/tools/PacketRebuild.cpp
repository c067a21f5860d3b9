// dev9-packet-rebuild <in.pcap> <out.pcap>: reads every frame through the packet classes, builds a
// new frame from the values read with the classes' value constructors, and writes it with fresh
// checksums. Frames shorter than an Ethernet header are left out. Prints how many were rebuilt.
#include "vemux/DEV9/PacketLayers.h"

#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Options.h"

#include <cstdio>
#include <cstring>

using namespace PacketReader;
using namespace PacketReader::IP;

namespace {

std::unique_ptr<PayloadData> CopyOf(Payload* payload)
{
  return std::make_unique<PayloadData>(BorrowedBytes(payload), payload->ByteLength());
}

std::unique_ptr<ARP::ARP_Packet> Rebuilt(ARP::ARP_Packet& read)
{
  auto arp = std::make_unique<ARP::ARP_Packet>(read.HardwareAddressLength(), read.ProtocolAddressLength());
  arp->hardwareType = read.hardwareType;
  arp->protocol = read.protocol;
  arp->op = read.op;
  arp->senderHardwareAddress = read.senderHardwareAddress;
  arp->senderProtocolAddress = read.senderProtocolAddress;
  arp->targetHardwareAddress = read.targetHardwareAddress;
  arp->targetProtocolAddress = read.targetProtocolAddress;
  return arp;
}

std::unique_ptr<UDP::DHCP::DHCP_Packet> Rebuilt(UDP::DHCP::DHCP_Packet& read)
{
  auto dhcp = std::make_unique<UDP::DHCP::DHCP_Packet>();
  dhcp->op = read.op;
  dhcp->hardwareType = read.hardwareType;
  dhcp->hardwareAddressLength = read.hardwareAddressLength;
  dhcp->hops = read.hops;
  dhcp->transactionID = read.transactionID;
  dhcp->seconds = read.seconds;
  dhcp->flags = read.flags;
  dhcp->clientIP = read.clientIP;
  dhcp->yourIP = read.yourIP;
  dhcp->serverIP = read.serverIP;
  dhcp->gatewayIP = read.gatewayIP;
  std::memcpy(dhcp->clientHardwareAddress, read.clientHardwareAddress, 16);
  dhcp->magicCookie = read.magicCookie;
  for (const std::unique_ptr<BaseOption>& option : read.options)
    dhcp->options.push_back(option->Duplicate());
  return dhcp;
}

std::unique_ptr<UDP::DNS::DNS_Packet> Rebuilt(UDP::DNS::DNS_Packet& read)
{
  auto dns = std::make_unique<UDP::DNS::DNS_Packet>();
  dns->id = read.id;
  dns->SetQR(read.GetQR());
  dns->SetOpCode(read.GetOpCode());
  dns->SetAA(read.GetAA());
  dns->SetTC(read.GetTC());
  dns->SetRD(read.GetRD());
  dns->SetRA(read.GetRA());
  dns->SetAD(read.GetAD());
  dns->SetCD(read.GetCD());
  dns->SetRCode(read.GetRCode());
  for (const UDP::DNS::DNS_QuestionEntry& q : read.questions)
    dns->questions.emplace_back(q.name, q.entryType, q.entryClass);
  for (auto [from, to] : {std::pair{&read.answers, &dns->answers}, std::pair{&read.authorities, &dns->authorities},
                          std::pair{&read.additional, &dns->additional}})
    for (const UDP::DNS::DNS_ResponseEntry& r : *from)
      to->emplace_back(r.name, r.entryType, r.entryClass, r.data, r.timeToLive);
  return dns;
}

std::unique_ptr<IP_Payload> RebuiltTransport(FrameLayers& f)
{
  if (f.icmp)
  {
    auto icmp = std::make_unique<ICMP::ICMP_Packet>(CopyOf(f.icmp->CarriedPayload()));
    icmp->type = f.icmp->type;
    icmp->code = f.icmp->code;
    std::memcpy(icmp->headerData, f.icmp->headerData, 4);
    return icmp;
  }
  if (f.tcp)
  {
    TCP::TCP_Packet& read = *f.tcp;
    auto tcp = std::make_unique<TCP::TCP_Packet>(CopyOf(read.CarriedPayload()));
    tcp->sourcePort = read.sourcePort;
    tcp->destinationPort = read.destinationPort;
    tcp->sequenceNumber = read.sequenceNumber;
    tcp->acknowledgementNumber = read.acknowledgementNumber;
    tcp->windowSize = read.windowSize;
    tcp->urgentPointer = read.urgentPointer;
    tcp->SetNS(read.GetNS());
    tcp->SetCWR(read.GetCWR());
    tcp->SetECE(read.GetECE());
    tcp->SetURG(read.GetURG());
    tcp->SetACK(read.GetACK());
    tcp->SetPSH(read.GetPSH());
    tcp->SetRST(read.GetRST());
    tcp->SetSYN(read.GetSYN());
    tcp->SetFIN(read.GetFIN());
    for (const std::unique_ptr<BaseOption>& option : read.options)
      tcp->options.push_back(option->Duplicate());
    return tcp;
  }
  if (f.udp)
  {
    std::unique_ptr<Payload> data;
    if (f.dhcp)
      data = Rebuilt(*f.dhcp);
    else if (f.dns)
      data = Rebuilt(*f.dns);
    else
      data = CopyOf(f.udp->CarriedPayload());
    auto udp = std::make_unique<UDP::UDP_Packet>(std::move(data));
    udp->sourcePort = f.udp->sourcePort;
    udp->destinationPort = f.udp->destinationPort;
    return udp;
  }
  IP_Payload* carried = f.ip->CarriedPayload();
  return std::make_unique<IP_PayloadData>(BorrowedBytes(carried), carried->ByteLength(), f.ip->protocol);
}

std::unique_ptr<IP::IP_Packet> RebuiltDatagram(FrameLayers& f)
{
  IP_Packet& read = *f.ip;
  auto ip = std::make_unique<IP_Packet>(RebuiltTransport(f));
  ip->typeOfService = read.typeOfService;
  ip->identification = read.identification;
  ip->fragmentBytes[0] = read.fragmentBytes[0];
  ip->fragmentBytes[1] = read.fragmentBytes[1];
  ip->timeToLive = read.timeToLive;
  ip->sourceIP = read.sourceIP;
  ip->destinationIP = read.destinationIP;
  for (const std::unique_ptr<IPOption>& option : read.options)
    ip->options.emplace_back(static_cast<IPOption*>(option->Duplicate().release()));
  return ip;
}

// False when the frame cannot be read at all. A payload that is not an ARP packet or an IPv4
// datagram is carried over as bytes.
bool Rebuild(const Frame& frame, Frame* out)
{
  std::unique_ptr<FrameLayers> f = ReadLayers(frame);
  if (!f || !f->ethernet)
    return false;
  std::unique_ptr<Payload> payload;
  if (f->arp)
    payload = Rebuilt(*f->arp);
  else if (f->ip)
    payload = RebuiltDatagram(*f);
  else
    payload = CopyOf(f->ethernet->CarriedPayload());
  EthernetPacket rebuilt(std::move(payload));
  rebuilt.destinationMAC = f->ethernet->destinationMAC;
  rebuilt.sourceMAC = f->ethernet->sourceMAC;
  rebuilt.protocol = f->ethernet->protocol;
  NetPacket packet{};
  if (!rebuilt.WriteTo(&packet))
    return false;
  out->assign(packet.buffer, packet.buffer + packet.size);
  return true;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: dev9-packet-rebuild <in.pcap> <out.pcap>\n");
    return 2;
  }
  std::vector<Frame> frames;
  if (!ReadPcap(argv[1], &frames))
  {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<Frame> written;
  for (const Frame& frame : frames)
  {
    Frame out;
    if (Rebuild(frame, &out))
      written.push_back(std::move(out));
  }
  if (!WritePcap(argv[2], written))
  {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("rebuilt %zu of %zu frames\n", written.size(), frames.size());
  return 0;
}
