// The socket adapter's sessions against host sockets on the loopback interface: the TCP session's
// handshake, data, closes and resets as the guest sees them, the UDP fixed ports with their
// children and idle limits, and the adapter's own answers (ARP, refused frames).
#include "common/LogRecorder.h"

#include "vemux/Config/Config.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Options.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"
#include "vemux/DEV9/Sessions/TCP_Session.h"
#include "vemux/DEV9/Sessions/UDP_Common.h"
#include "vemux/DEV9/Sessions/UDP_FixedPort.h"
#include "vemux/DEV9/Sessions/UDP_Session.h"
#include "vemux/DEV9/SocketAdapter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Sessions;
using PacketReader::PayloadData;
using PacketReader::IP::TCP::TCP_Packet;
using PacketReader::IP::UDP::UDP_Packet;
using Bytes = std::vector<uint8_t>;

constexpr IPv4Address kLoopback{{127, 0, 0, 1}};

// A host socket of the test, bound to an address of the loopback network with any port.
struct HostSocket
{
  HostSocket(int type, IPv4Address address = kLoopback) : fd(socket(AF_INET, type, 0))
  {
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    std::memcpy(&sa.sin_addr, address.bytes.data(), 4);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    socklen_t length = sizeof(sa);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    port = ntohs(sa.sin_port);
    timeval wait{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  }
  ~HostSocket() { close(fd); }

  int fd;
  uint16_t port;
};

std::unique_ptr<TCP_Packet> Segment(uint16_t remotePort, uint32_t seq, uint32_t ack, bool syn, bool ackFlag,
                                    const std::string& data = "")
{
  auto segment = std::make_unique<TCP_Packet>(
      std::make_unique<PayloadData>(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size())));
  segment->sourcePort = 5000;
  segment->destinationPort = remotePort;
  segment->sequenceNumber = seq;
  segment->acknowledgementNumber = ack;
  segment->windowSize = 8000;
  segment->SetSYN(syn);
  segment->SetACK(ackFlag);
  return segment;
}

// What the session gives within a second of polling.
std::unique_ptr<TCP_Packet> Poll(BaseSession& session)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < until)
  {
    if (std::optional<IncomingPayload> incoming = session.Receive())
      return std::unique_ptr<TCP_Packet>(static_cast<TCP_Packet*>(incoming->payload.release()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

std::string Data(TCP_Packet& segment)
{
  const Bytes bytes = PacketReader::SerializedBytes(*segment.CarriedPayload());
  return {bytes.begin(), bytes.end()};
}

struct TcpFixture : ::testing::Test
{
  TcpFixture() : listener(SOCK_STREAM), session({kLoopback, 6, 5000, listener.port}, {})
  {
    listen(listener.fd, 4);
    session.remoteIP = kLoopback;
    session.AddClosedHandler([this](BaseSession*) { closedEvents++; });
  }

  // Handshake with initial sequence number 1000; returns the accepted host socket.
  int Connect()
  {
    EXPECT_TRUE(session.Send(Segment(listener.port, 1000, 0, true, false).get()));
    auto synAck = Poll(session);
    EXPECT_TRUE(synAck && synAck->GetSYN() && synAck->GetACK());
    EXPECT_TRUE(session.Send(Segment(listener.port, 1001, 2, false, true).get()));
    EXPECT_EQ(session.State(), TcpState::Connected);
    return accept(listener.fd, nullptr, nullptr);
  }

  HostSocket listener;
  TCP_Session session;
  int closedEvents = 0;
};

TEST_F(TcpFixture, SynWithoutOptionsIsAnsweredOnceTheHostConnects)
{
  EXPECT_TRUE(session.Send(Segment(listener.port, 1000, 0, true, false).get()));
  auto synAck = Poll(session);
  ASSERT_TRUE(synAck);
  EXPECT_TRUE(synAck->GetSYN() && synAck->GetACK());
  EXPECT_EQ(synAck->sequenceNumber, 1u);
  EXPECT_EQ(synAck->acknowledgementNumber, 1001u);
  EXPECT_EQ(synAck->windowSize, 2920);
  ASSERT_EQ(synAck->options.size(), 3u);
  EXPECT_EQ(synAck->options[0]->OptionCode(), 2);
  EXPECT_EQ(static_cast<PacketReader::IP::TCP::TCPopMSS*>(synAck->options[0].get())->maxSegmentSize, 1460);
  EXPECT_EQ(synAck->options[1]->OptionCode(), 1);
  EXPECT_EQ(synAck->options[2]->OptionCode(), 3);
}

TEST_F(TcpFixture, DataFlowsBothWaysAndRetransmissionsAreNotWrittenAgain)
{
  const int remote = Connect();
  ASSERT_GE(remote, 0);
  EXPECT_TRUE(session.Send(Segment(listener.port, 1001, 2, false, true, "hello").get()));
  auto ack = Poll(session);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->acknowledgementNumber, 1006u);
  // The same segment again, then one that reaches two bytes further: only those two go out.
  EXPECT_TRUE(session.Send(Segment(listener.port, 1001, 2, false, true, "hello").get()));
  EXPECT_TRUE(Poll(session));
  EXPECT_TRUE(session.Send(Segment(listener.port, 1001, 2, false, true, "hello!?").get()));
  EXPECT_TRUE(Poll(session));
  char got[16] = {};
  size_t total = 0;
  while (total < 7)
  {
    const ssize_t n = recv(remote, got + total, sizeof(got) - total, 0);
    ASSERT_GT(n, 0);
    total += static_cast<size_t>(n);
  }
  EXPECT_EQ(std::string(got, total), "hello!?");

  send(remote, "world", 5, 0);
  auto data = Poll(session);
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->GetPSH() && data->GetACK());
  EXPECT_EQ(data->sequenceNumber, 2u);
  EXPECT_EQ(Data(*data), "world");

  // The remote closes first; the guest acknowledges and closes; the session ends.
  shutdown(remote, SHUT_WR);
  auto fin = Poll(session);
  ASSERT_TRUE(fin);
  EXPECT_TRUE(fin->GetFIN());
  EXPECT_EQ(fin->sequenceNumber, 7u);
  auto guestFin = Segment(listener.port, 1008, 8, false, true);
  guestFin->SetFIN(true);
  EXPECT_TRUE(session.Send(guestFin.get()));
  EXPECT_TRUE(Poll(session)); // its acknowledgement
  Poll(session);
  EXPECT_EQ(session.State(), TcpState::Closed);
  EXPECT_EQ(closedEvents, 1);
  close(remote);
}

TEST_F(TcpFixture, GuestClosesFirstAndStillReceivesUntilTheRemoteCloses)
{
  const int remote = Connect();
  ASSERT_GE(remote, 0);
  auto guestFin = Segment(listener.port, 1001, 2, false, true);
  guestFin->SetFIN(true);
  EXPECT_TRUE(session.Send(guestFin.get()));
  auto ack = Poll(session);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->acknowledgementNumber, 1002u);
  EXPECT_EQ(session.State(), TcpState::PS2Closed);
  char scrap[4];
  EXPECT_EQ(recv(remote, scrap, sizeof(scrap), 0), 0); // the host saw the guest's close

  send(remote, "late", 4, 0);
  auto data = Poll(session);
  ASSERT_TRUE(data);
  EXPECT_EQ(Data(*data), "late");
  close(remote);
  auto fin = Poll(session);
  ASSERT_TRUE(fin);
  EXPECT_TRUE(fin->GetFIN());
  EXPECT_EQ(session.State(), TcpState::PS2ClosedThenRemote);
  // Data where none may come would reset; the acknowledgement of the FIN ends the session.
  EXPECT_TRUE(session.Send(Segment(listener.port, 1002, 7, false, true).get()));
  EXPECT_EQ(session.State(), TcpState::Closed);
  EXPECT_EQ(closedEvents, 1);
}

TEST_F(TcpFixture, FinCarryingDataDeliversItAndTheHalfClosedGuestStillReceives)
{
  const int remote = Connect();
  ASSERT_GE(remote, 0);
  auto last = Segment(listener.port, 1001, 2, false, true, "last bytes");
  last->SetPSH(true);
  last->SetFIN(true);
  last->windowSize = 100;
  EXPECT_TRUE(session.Send(last.get()));
  auto ack = Poll(session);
  ASSERT_TRUE(ack);
  EXPECT_FALSE(ack->GetRST());
  EXPECT_EQ(ack->acknowledgementNumber, 1012u); // the ten bytes and the FIN
  EXPECT_EQ(session.State(), TcpState::PS2Closed);
  std::string got;
  char chunk[32];
  for (ssize_t n; (n = recv(remote, chunk, sizeof(chunk), 0)) > 0;)
    got.append(chunk, static_cast<size_t>(n));
  EXPECT_EQ(got, "last bytes"); // and then the end

  // The answer keeps to the window of the guest's latest segment.
  const std::string answer(300, 'a');
  send(remote, answer.data(), answer.size(), 0);
  auto first = Poll(session);
  ASSERT_TRUE(first);
  EXPECT_EQ(Data(*first).size(), 100u);
  EXPECT_FALSE(session.Receive());
  EXPECT_TRUE(session.Send(Segment(listener.port, 1012, 102, false, true).get()));
  auto rest = Poll(session);
  ASSERT_TRUE(rest);
  EXPECT_EQ(Data(*rest).size(), 200u);
  EXPECT_EQ(rest->sequenceNumber, 102u);
  EXPECT_EQ(closedEvents, 0);
  close(remote);
}

TEST_F(TcpFixture, SimultaneousCloseEndsOnceBothFinsAreAcknowledged)
{
  const int remote = Connect();
  ASSERT_GE(remote, 0);
  shutdown(remote, SHUT_WR);
  auto fin = Poll(session);
  ASSERT_TRUE(fin);
  EXPECT_TRUE(fin->GetFIN());
  EXPECT_EQ(fin->sequenceNumber, 2u);
  // The guest's FIN crosses the remote's: it acknowledges only up to the remote's data.
  auto guestFin = Segment(listener.port, 1001, 2, false, true);
  guestFin->SetFIN(true);
  EXPECT_TRUE(session.Send(guestFin.get()));
  auto ack = Poll(session);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->acknowledgementNumber, 1002u);
  EXPECT_EQ(session.State(), TcpState::RemoteClosedThenPS2);
  char scrap[4];
  EXPECT_EQ(recv(remote, scrap, sizeof(scrap), 0), 0); // the host saw the guest's close
  EXPECT_EQ(closedEvents, 0);

  // The guest's acknowledgement of the remote's FIN ends the session, once.
  EXPECT_TRUE(session.Send(Segment(listener.port, 1002, 3, false, true).get()));
  Poll(session);
  EXPECT_EQ(session.State(), TcpState::Closed);
  EXPECT_EQ(closedEvents, 1);
  close(remote);
}

TEST_F(TcpFixture, UnexpectedSequenceNumberResetsTheConnection)
{
  const int remote = Connect();
  EXPECT_TRUE(session.Send(Segment(listener.port, 5000, 2, false, true, "far").get()));
  auto reset = Poll(session);
  ASSERT_TRUE(reset);
  EXPECT_TRUE(reset->GetRST());
  Poll(session);
  EXPECT_EQ(closedEvents, 1);
  close(remote);
}

TEST_F(TcpFixture, FirstSegmentWithoutSynIsAnsweredWithResetAndRetired)
{
  EXPECT_TRUE(session.Send(Segment(listener.port, 1000, 0, false, true, "data").get()));
  auto reset = Poll(session);
  ASSERT_TRUE(reset);
  EXPECT_TRUE(reset->GetRST());
  Poll(session);
  EXPECT_EQ(closedEvents, 1);
}

TEST(TcpSession, RefusedConnectLeavesTheSynUnansweredAndEndsTheSession)
{
  uint16_t closedPort;
  {
    HostSocket unused(SOCK_STREAM);
    closedPort = unused.port;
  }
  TCP_Session session({kLoopback, 6, 5000, closedPort}, {});
  session.remoteIP = kLoopback;
  int closedEvents = 0;
  session.AddClosedHandler([&](BaseSession*) { closedEvents++; });
  EXPECT_TRUE(session.Send(Segment(closedPort, 1000, 0, true, false).get()));
  EXPECT_FALSE(Poll(session));
  EXPECT_EQ(closedEvents, 1);
  EXPECT_EQ(session.State(), TcpState::Closed);
}

TEST(TcpSession, TimestampsAndWindowScaleOfTheSynAreKeptAndItsOwnWindowIsNotScaled)
{
  LogRecorder log(4);
  HostSocket listener(SOCK_STREAM);
  listen(listener.fd, 1);
  TCP_Session session({kLoopback, 6, 5000, listener.port}, {});
  session.remoteIP = kLoopback;
  auto syn = Segment(listener.port, 1000, 0, true, false);
  syn->windowSize = 1000;
  syn->options.push_back(std::make_unique<PacketReader::IP::TCP::TCPopWS>(2));
  syn->options.push_back(std::make_unique<PacketReader::IP::TCP::TCPopTS>(777, 0));
  EXPECT_TRUE(session.Send(syn.get()));
  auto synAck = Poll(session);
  ASSERT_TRUE(synAck);
  ASSERT_EQ(synAck->options.size(), 6u);
  auto* stamp = static_cast<PacketReader::IP::TCP::TCPopTS*>(synAck->options[5].get());
  EXPECT_EQ(stamp->OptionCode(), 8);
  EXPECT_EQ(stamp->echoTimeStamp, 777u);
  EXPECT_EQ(stamp->senderTimeStamp, 0u);
  EXPECT_NE(log.Text().find("DEV9: TCP: Non-zero window scale option"), std::string::npos);

  auto ack = Segment(listener.port, 1001, 2, false, true);
  ack->windowSize = 1000; // the handshake's acknowledgement is not read for its window
  EXPECT_TRUE(session.Send(ack.get()));
  const int remote = accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(remote, 0);
  // A remote that speaks first: the guest's SYN offered 1000 bytes, not 1000 << 2.
  const std::string greeting(3000, 'g');
  send(remote, greeting.data(), greeting.size(), 0);
  auto first = Poll(session);
  ASSERT_TRUE(first);
  EXPECT_EQ(Data(*first).size(), 1000u);
  close(remote);
}

TEST(SessionKeys, EqualFieldsAreEqualKeysAndProtocolsTellKeysApart)
{
  const ConnectionKey a{{{10, 0, 0, 1}}, 6, 1000, 80};
  ConnectionKey b;
  b.remoteIP = IPv4Address{{10, 0, 0, 1}};
  b.protocol = 6;
  b.guestPort = 1000;
  b.remotePort = 80;
  EXPECT_EQ(a, b);
  EXPECT_EQ(ConnectionKeyHash{}(a), ConnectionKeyHash{}(b));
  ConnectionKey udp = a;
  udp.protocol = 17;
  EXPECT_FALSE(udp == a);
}

// The steady clock of the UDP idle limits, moved by the tests.
int64_t fakeNow = 0;
int64_t FakeClock()
{
  return fakeNow;
}

struct UdpFixture : ::testing::Test
{
  UdpFixture()
  {
    HostSocket probe(SOCK_DGRAM);
    guestPort = probe.port;
  }
  ~UdpFixture() override { SetUdpClockForTesting(nullptr); }

  std::unique_ptr<UDP_Packet> Datagram(uint16_t remotePort, const std::string& text, uint16_t sourcePort)
  {
    auto datagram = std::make_unique<UDP_Packet>(
        std::make_unique<PayloadData>(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())));
    datagram->sourcePort = sourcePort;
    datagram->destinationPort = remotePort;
    return datagram;
  }

  uint16_t guestPort = 0;
};

TEST_F(UdpFixture, FlowsFromOneGuestPortShareItsSocketAndOnlyTheirRemotesAreHeard)
{
  LogRecorder log;
  HostSocket a(SOCK_DGRAM, {{127, 0, 0, 2}});
  HostSocket b(SOCK_DGRAM, {{127, 0, 0, 3}});
  HostSocket stranger(SOCK_DGRAM, {{127, 0, 0, 4}});
  UDP_FixedPort fixedPort({{}, 17, guestPort, 0}, {}, guestPort);
  fixedPort.Open();
  std::unique_ptr<UDP_Session> toA(fixedPort.NewClientSession({{{127, 0, 0, 2}}, 17, guestPort, a.port}, false, false));
  std::unique_ptr<UDP_Session> toB(fixedPort.NewClientSession({{{127, 0, 0, 3}}, 17, guestPort, b.port}, false, false));
  toA->remoteIP = IPv4Address{{127, 0, 0, 2}};
  toB->remoteIP = IPv4Address{{127, 0, 0, 3}};
  EXPECT_TRUE(toA->Send(Datagram(a.port, "to a", guestPort).get()));
  EXPECT_TRUE(toB->Send(Datagram(b.port, "to b", guestPort).get()));
  for (HostSocket* remote : {&a, &b})
  {
    char got[16];
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    ASSERT_EQ(recvfrom(remote->fd, got, sizeof(got), 0, reinterpret_cast<sockaddr*>(&from), &length), 4);
    EXPECT_EQ(ntohs(from.sin_port), guestPort);
  }

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(guestPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(stranger.fd, "who", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  sendto(a.fd, "answer", 6, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  std::optional<IncomingPayload> answer;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!answer && std::chrono::steady_clock::now() < until)
    answer = fixedPort.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->sourceIP, (IPv4Address{{127, 0, 0, 2}}));
  auto* datagram = static_cast<UDP_Packet*>(answer->payload.get());
  EXPECT_EQ(datagram->destinationPort, guestPort);
  EXPECT_EQ(datagram->sourcePort, a.port);
  EXPECT_NE(log.Text().find("DEV9: UDP: Unexpected packet, dropping"), std::string::npos);
}

TEST_F(UdpFixture, DatagramsTheHostDropsAreCountedInTheLog)
{
  HostSocket remote(SOCK_DGRAM);
  UDP_FixedPort fixedPort({{}, 17, guestPort, 0}, {}, guestPort);
  fixedPort.Open();
  std::unique_ptr<UDP_Session> child(fixedPort.NewClientSession({kLoopback, 17, guestPort, remote.port}, false, false));
  child->remoteIP = kLoopback;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(guestPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Far more than the socket's receive buffer holds, none read meanwhile.
  const std::vector<char> datagram(1472, 'd');
  constexpr int kSent = 4000;
  for (int i = 0; i < kSent; i++)
    sendto(remote.fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  LogRecorder log;
  int received = 0;
  while (fixedPort.Receive())
    received++;
  ASSERT_LT(received, kSent);
  // The kernel tells of the drops with the next datagram that finds room.
  sendto(remote.fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  EXPECT_TRUE(fixedPort.Receive());
  const std::string line = "DEV9: UDP: The host dropped " + std::to_string(kSent - received) + " datagrams to port " +
                           std::to_string(guestPort) + ", its receive buffer full";
  EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
}

TEST_F(UdpFixture, IdleChildrenCloseAndTheirFixedPortRetiresWithTheLast)
{
  fakeNow = 1'000'000;
  SetUdpClockForTesting(&FakeClock);
  UDP_FixedPort fixedPort({{}, 17, guestPort, 0}, {}, guestPort);
  int fixedPortClosed = 0;
  fixedPort.AddClosedHandler([&](BaseSession*) { fixedPortClosed++; });
  fixedPort.Open();
  std::unique_ptr<UDP_Session> child(fixedPort.NewClientSession({kLoopback, 17, guestPort, 9}, false, false));
  int childClosed = 0;
  child->AddClosedHandler([&](BaseSession*) { childClosed++; });

  fakeNow += kUdpMaxIdleNs;
  child->Receive();
  EXPECT_EQ(childClosed, 0);
  fakeNow += 1;
  child->Receive();
  child->Receive();
  EXPECT_EQ(childClosed, 1);
  EXPECT_EQ(fixedPortClosed, 1);
  EXPECT_EQ(fixedPort.NewClientSession({kLoopback, 17, guestPort, 10}, false, false), nullptr);
}

TEST_F(UdpFixture, StandaloneFlowFromGuestPortZeroSendsAndCloses)
{
  HostSocket remote(SOCK_DGRAM);
  UDP_Session session({kLoopback, 17, 0, remote.port}, {});
  session.remoteIP = kLoopback;
  int closed = 0;
  session.AddClosedHandler([&](BaseSession*) { closed++; });
  EXPECT_TRUE(session.Send(Datagram(remote.port, "once", 0).get()));
  char got[8];
  EXPECT_EQ(recv(remote.fd, got, sizeof(got), 0), 4);
  EXPECT_EQ(closed, 1);
  session.Reset();
  EXPECT_EQ(closed, 1);
}

// The adapter on the loopback interface: its own answers to frames that reach no session.
struct AdapterFixture : ::testing::Test
{
  AdapterFixture()
  {
    g_emulator_config.DEV9.EthDevice = "lo";
    adapter = std::make_unique<SocketAdapter>();
  }

  bool SendFrame(const Bytes& frame)
  {
    std::memcpy(packet.buffer, frame.data(), frame.size());
    packet.size = static_cast<int32_t>(frame.size());
    return adapter->send(&packet);
  }

  std::unique_ptr<SocketAdapter> adapter;
  NetPacket packet;
};

Bytes ArpRequest(uint8_t hardwareLength, IPv4Address target)
{
  Bytes frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x04, 0x1F, 0x82, 0x30, 0x31, 0x08, 0x06,
                 0, 1, 0x08, 0, hardwareLength, 4, 0, 1};
  frame.insert(frame.end(), hardwareLength, 0x11);
  frame.insert(frame.end(), {192, 0, 2, 100});
  frame.insert(frame.end(), hardwareLength, 0);
  frame.insert(frame.end(), target.bytes.begin(), target.bytes.end());
  return frame;
}

TEST_F(AdapterFixture, ArpRequestsForAnyAddressButTheGuestsAreAnsweredWithTheGateway)
{
  ASSERT_TRUE(adapter->isInitialised());
  struct Case
  {
    uint8_t hardwareLength;
    IPv4Address target;
    bool answered;
  };
  const Case cases[] = {
      {6, {{192, 0, 2, 1}}, true},
      {6, {{198, 51, 100, 7}}, true},
      {6, {{192, 0, 2, 100}}, false}, // the guest's own address
      {8, {{192, 0, 2, 1}}, false},   // not Ethernet's address length
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.target.ToString());
    EXPECT_TRUE(SendFrame(ArpRequest(c.hardwareLength, c.target)));
    const bool answered = adapter->recv(&packet);
    EXPECT_EQ(answered, c.answered);
    if (!answered)
      continue;
    ASSERT_EQ(packet.size, 42);
    EXPECT_EQ(packet.buffer[21], 2); // a reply
    EXPECT_TRUE(std::equal(packet.buffer + 22, packet.buffer + 28, NetAdapter::kInternalMAC.bytes.begin()));
    EXPECT_TRUE(std::equal(packet.buffer + 28, packet.buffer + 32, c.target.bytes.begin()));
    EXPECT_EQ(packet.buffer[32], 0x11);
  }
}

TEST_F(AdapterFixture, OtherEtherTypesAreIgnoredOrRefused)
{
  LogRecorder log;
  Bytes frame = ArpRequest(6, {{192, 0, 2, 1}});
  frame[12] = 0x0C;
  frame[13] = 0x00;
  EXPECT_TRUE(SendFrame(frame));
  frame[12] = 0x86;
  frame[13] = 0xDD;
  EXPECT_FALSE(SendFrame(frame));
  EXPECT_NE(log.Text().find("DEV9: Socket: Unkown EtherframeType 86DD"), std::string::npos);
  EXPECT_FALSE(adapter->recv(&packet));
}

TEST_F(AdapterFixture, FragmentsAndBadHeaderChecksumsAreRefusedBeforeAnySession)
{
  LogRecorder log;
  const Bytes udp = {0x13, 0x88, 0x00, 0x07, 0x00, 0x0C, 0x00, 0x00, 'p', 'i', 'n', 'g'};
  auto frameOf = [&udp](uint8_t flags, bool breakChecksum) {
    PacketReader::IP::IP_Packet ip(
        std::make_unique<PacketReader::IP::IP_PayloadData>(udp.data(), static_cast<int32_t>(udp.size()), 17));
    ip.sourceIP = SocketAdapter::kGuestIP;
    ip.destinationIP = kLoopback;
    ip.timeToLive = 64;
    ip.fragmentBytes[0] = flags;
    Bytes frame = {0x76, 0x6D, 0xF4, 0x63, 0x30, 0x31, 0x00, 0x04, 0x1F, 0x82, 0x30, 0x31, 0x08, 0x00};
    const Bytes datagram = PacketReader::SerializedBytes(ip);
    frame.insert(frame.end(), datagram.begin(), datagram.end());
    if (breakChecksum)
      frame[14 + 10] ^= 0xFF;
    return frame;
  };
  EXPECT_FALSE(SendFrame(frameOf(0x20, false))); // more fragments follow
  EXPECT_NE(log.Text().find("DEV9: Socket: Fragmented IP packet dropped"), std::string::npos);
  EXPECT_FALSE(SendFrame(frameOf(0x40, true)));
  EXPECT_NE(log.Text().find("DEV9: Socket: IP packet with bad CSUM"), std::string::npos);
  EXPECT_EQ(log.Text().find("Binding UDP fixed port"), std::string::npos);
}

} // namespace
