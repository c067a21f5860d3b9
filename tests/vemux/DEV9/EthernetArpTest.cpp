// Ethernet frames and ARP packets: the frame's borrowed payload, writing a frame around a payload,
// editing a frame in place, and the addresses of an ARP packet.
#include "common/LogRecorder.h"

#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/ARP/ARP_Packet.h"
#include "vemux/DEV9/PacketReader/EthernetPacket.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace PacketReader;
using Bytes = std::vector<uint8_t>;

constexpr MacAddress kGuestMac{{0x00, 0x04, 0x1F, 0x82, 0x30, 0x31}};
constexpr MacAddress kGateway{{0x76, 0x6D, 0xF4, 0x63, 0x30, 0x31}};

// A broadcast frame from the guest asking who has 192.0.2.1, padded to the 60-byte minimum.
NetPacket ArpRequestFrame()
{
  const Bytes frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x04, 0x1F, 0x82, 0x30, 0x31, 0x08, 0x06,
                       0x00, 0x01, 0x08, 0x00, 6,    4,    0x00, 0x01, 0x00, 0x04, 0x1F, 0x82, 0x30, 0x31,
                       192,  0,    2,    100,  0,    0,    0,    0,    0,    0,    192,  0,    2,    1};
  NetPacket packet{};
  packet.size = 60;
  std::memcpy(packet.buffer, frame.data(), frame.size());
  return packet;
}

TEST(EthernetFrame, ArpRequestFrameBorrowsItsPayloadAndReadsItsAddresses)
{
  const NetPacket packet = ArpRequestFrame();
  std::unique_ptr<EthernetPacket> frame = EthernetPacket::Parse(packet);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->destinationMAC, (MacAddress{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
  EXPECT_EQ(frame->sourceMAC, kGuestMac);
  EXPECT_EQ(frame->protocol, EthernetPacket::kTypeARP);
  auto* payload = dynamic_cast<PayloadPtr*>(frame->CarriedPayload());
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->ByteLength(), 46);
  EXPECT_EQ(payload->Data(), packet.buffer + 14);

  std::unique_ptr<ARP::ARP_Packet> arp = ARP::ARP_Packet::Parse(payload->Data(), payload->ByteLength());
  ASSERT_NE(arp, nullptr);
  EXPECT_EQ(arp->HardwareAddressLength(), 6);
  EXPECT_EQ(arp->ProtocolAddressLength(), 4);
  EXPECT_EQ(arp->ByteLength(), 28);
  EXPECT_EQ(arp->op, ARP::ARP_Packet::kRequest);
  EXPECT_EQ(arp->senderProtocolAddress, (Bytes{192, 0, 2, 100}));
  EXPECT_EQ(arp->targetHardwareAddress, Bytes(6, 0));
  EXPECT_EQ(arp->targetProtocolAddress, (Bytes{192, 0, 2, 1}));
}

TEST(EthernetFrame, ReplyBuiltFromValuesIsWrittenWithoutPadding)
{
  auto arp = std::make_unique<ARP::ARP_Packet>(6, 4);
  arp->hardwareType = 1;
  arp->protocol = 0x0800;
  arp->op = ARP::ARP_Packet::kReply;
  arp->senderHardwareAddress.assign(kGateway.bytes.begin(), kGateway.bytes.end());
  arp->senderProtocolAddress = {192, 0, 2, 1};
  arp->targetHardwareAddress.assign(kGuestMac.bytes.begin(), kGuestMac.bytes.end());
  // An address of the wrong size is written at the packet's length.
  arp->targetProtocolAddress = {192, 0, 2};
  EthernetPacket frame(std::move(arp));
  frame.destinationMAC = kGuestMac;
  frame.sourceMAC = kGateway;
  frame.protocol = EthernetPacket::kTypeARP;

  NetPacket packet{};
  std::memset(packet.buffer, 0xEE, sizeof(packet.buffer));
  ASSERT_TRUE(frame.WriteTo(&packet));
  ASSERT_EQ(packet.size, 42);
  const Bytes expected = {0x00, 0x04, 0x1F, 0x82, 0x30, 0x31, 0x76, 0x6D, 0xF4, 0x63, 0x30, 0x31, 0x08, 0x06,
                          0x00, 0x01, 0x08, 0x00, 6,    4,    0x00, 0x02, 0x76, 0x6D, 0xF4, 0x63, 0x30, 0x31,
                          192,  0,    2,    1,    0x00, 0x04, 0x1F, 0x82, 0x30, 0x31, 192,  0,    2,    0};
  EXPECT_EQ(Bytes(packet.buffer, packet.buffer + 42), expected);
  EXPECT_EQ(packet.buffer[42], 0xEE);
}

TEST(EthernetFrame, IPv4FrameSizeIsTheHeaderAndTheTotalLength)
{
  const uint8_t data[] = {1, 2, 3, 4, 5};
  auto ip = std::make_unique<IP::IP_Packet>(std::make_unique<IP::IP_PayloadData>(data, 5, 253));
  EthernetPacket frame(std::move(ip));
  frame.protocol = EthernetPacket::kTypeIPv4;
  NetPacket packet{};
  ASSERT_TRUE(frame.WriteTo(&packet));
  EXPECT_EQ(packet.size, 14 + 25);
  EXPECT_EQ(packet.buffer[14], 0x45);
}

TEST(EthernetFrame, FrameLargerThanAPacketIsRefusedAndThePacketKept)
{
  EthernetPacket frame(std::make_unique<PayloadData>(2031));
  NetPacket packet = ArpRequestFrame();
  LogRecorder errors;
  EXPECT_FALSE(frame.WriteTo(&packet));
  EXPECT_NE(errors.Text().find("DEV9: Dropping a frame of 2045 bytes, more than 2044"), std::string::npos);
  EXPECT_EQ(packet.size, 60);
  EXPECT_EQ(packet.buffer[13], 0x06);

  EthernetPacket largest(std::make_unique<PayloadData>(2030));
  ASSERT_TRUE(largest.WriteTo(&packet));
  EXPECT_EQ(packet.size, 2044);
}

TEST(EthernetFrame, EditorChangesTheAddressesInPlaceOnly)
{
  NetPacket packet = ArpRequestFrame();
  const NetPacket before = packet;
  EthernetPacketEditor editor(&packet);
  EXPECT_EQ(editor.GetSourceMac(), kGuestMac);
  EXPECT_EQ(editor.GetProtocol(), EthernetPacket::kTypeARP);
  editor.SetSourceMac(kGateway);
  EXPECT_EQ(Bytes(packet.buffer + 6, packet.buffer + 12), Bytes(kGateway.bytes.begin(), kGateway.bytes.end()));
  EXPECT_EQ(std::memcmp(packet.buffer, before.buffer, 6), 0);
  EXPECT_EQ(std::memcmp(packet.buffer + 12, before.buffer + 12, sizeof(packet.buffer) - 12), 0);
  EXPECT_EQ(packet.size, 60);
  editor.SetDestinationMac(kGuestMac);
  EXPECT_EQ(Bytes(packet.buffer, packet.buffer + 6), Bytes(kGuestMac.bytes.begin(), kGuestMac.bytes.end()));

  // The ARP addresses are pointers into the frame.
  EXPECT_EQ(editor.EditedPayload()->ByteLength(), 46);
  std::unique_ptr<ARP::ARP_PayloadEditor> arp = ARP::ARP_PayloadEditor::Edit(editor.EditedPayload());
  ASSERT_NE(arp, nullptr);
  EXPECT_EQ(arp->ArpLength(), 28);
  EXPECT_EQ(arp->SenderHardwareAddress(), packet.buffer + 22);
  EXPECT_EQ(arp->SenderProtocolAddress(), packet.buffer + 28);
  EXPECT_EQ(arp->TargetHardwareAddress(), packet.buffer + 32);
  EXPECT_EQ(arp->TargetProtocolAddress(), packet.buffer + 38);
  std::memcpy(arp->TargetHardwareAddress(), kGateway.bytes.data(), 6);
  EXPECT_EQ(packet.buffer[32], 0x76);

  // An ARP packet whose addresses run past the frame is not edited.
  packet.size = 14 + 27;
  EthernetPacketEditor shortFrame(&packet);
  LogRecorder errors;
  EXPECT_EQ(ARP::ARP_PayloadEditor::Edit(shortFrame.EditedPayload()), nullptr);
  EXPECT_NE(errors.Text().find("DEV9: ARP_Packet: 27 bytes do not hold the packet, dropping"), std::string::npos);
}

} // namespace
