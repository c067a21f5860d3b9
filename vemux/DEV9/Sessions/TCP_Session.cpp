#include "vemux/DEV9/Sessions/TCP_Session.h"

#include "common/Logger.h"
#include "platform/netif/Sockets.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/EthernetPacket.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Options.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Packet.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace Sessions {

using PacketReader::PayloadData;
using PacketReader::PayloadPtr;
using namespace PacketReader::IP::TCP;
using Segment = TCP_Packet;

namespace {

constexpr int32_t kIPv4HeaderLength = 20;
constexpr int32_t kTCPHeaderLength = 20;
constexpr int32_t kTimestampOptionsLength = 12;

template <size_t N>
void Push(std::array<uint32_t, N>& history, uint32_t value)
{
  std::move(history.begin() + 1, history.end(), history.begin());
  history.back() = value;
}

template <size_t N>
bool Holds(const std::array<uint32_t, N>& history, uint32_t value)
{
  return std::find(history.begin(), history.end(), value) != history.end();
}

int32_t DataLength(Segment& segment)
{
  return segment.CarriedPayload()->ByteLength();
}

const uint8_t* DataBytes(Segment& segment)
{
  if (auto* borrowed = dynamic_cast<PayloadPtr*>(segment.CarriedPayload()))
    return borrowed->Data();
  return static_cast<PayloadData*>(segment.CarriedPayload())->Data();
}

} // namespace

int32_t SeqDelta(uint32_t a, uint32_t b)
{
  const int64_t plain = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  const int32_t delta = static_cast<int32_t>(a - b);
  if (plain >= (int64_t{1} << 31) || plain <= -(int64_t{1} << 31))
  {
    LogError("DEV9: TCP: [PS2] Sequence number overflow detected");
    LogError("DEV9: TCP: [PS2] New data offset: %d bytes", delta);
  }
  return delta;
}

TCP_Session::TCP_Session(const ConnectionKey& key, IPv4Address hostAdapterIP) : BaseSession(key, hostAdapterIP) {}

TCP_Session::~TCP_Session()
{
  CloseSocket();
  IncomingPayload dropped;
  while (pendingToGuest.HasClaimedNodes())
  {
    if (!pendingToGuest.TryDequeue(dropped))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TcpState TCP_Session::State()
{
  std::lock_guard lock(m_lock);
  return state;
}

void TCP_Session::Reset()
{
  RaiseClosed();
}

void TCP_Session::CloseSocket()
{
  netif::closeSocket(socket);
  socket = -1;
}

std::unique_ptr<Segment> TCP_Session::MakeSegment(const uint8_t* data, int32_t length)
{
  auto segment = std::make_unique<Segment>(std::make_unique<PayloadData>(data, length));
  segment->sourcePort = remotePort;
  segment->destinationPort = guestPort;
  segment->sequenceNumber = ownSeq;
  segment->acknowledgementNumber = expectedGuestSeq;
  segment->windowSize = static_cast<uint16_t>(2 * mss);
  if (useTimestamps)
  {
    const auto elapsed = std::chrono::steady_clock::now() - timestampBase;
    const uint64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    segment->options.push_back(std::make_unique<TCPopNOP>());
    segment->options.push_back(std::make_unique<TCPopNOP>());
    segment->options.push_back(
        std::make_unique<TCPopTS>(static_cast<uint32_t>(seconds % 4294967295u), lastGuestTimestamp));
  }
  return segment;
}

void TCP_Session::QueueToGuest(std::unique_ptr<Segment> segment)
{
  pendingToGuest.Enqueue({remoteIP, std::move(segment)});
}

void TCP_Session::QueueAck()
{
  auto ack = MakeSegment();
  ack->SetACK(true);
  QueueToGuest(std::move(ack));
}

void TCP_Session::AbortWithReset()
{
  auto segment = MakeSegment();
  segment->SetRST(true);
  QueueToGuest(std::move(segment));
  CloseSocket();
  state = TcpState::CloseFlagged;
}

void TCP_Session::AdvanceOwnSeq(uint32_t n)
{
  Push(ownSeqHistory, ownSeq);
  ownSeq += n;
}

void TCP_Session::ResetOwnSeq()
{
  ownSeq = 1;
  ownSeqHistory.fill(1);
}

void TCP_Session::RecordGuestAck(uint32_t ack)
{
  if (SeqDelta(ack, lastGuestAck) > 0)
    lastGuestAck = ack;
}

int32_t TCP_Session::UnackedLength() const
{
  return SeqDelta(ownSeq, lastGuestAck);
}

bool TCP_Session::MustWaitForAck() const
{
  return ownSeqHistory.front() == lastGuestAck;
}

void TCP_Session::AdvanceExpected(uint32_t n)
{
  Push(guestSeqHistory, expectedGuestSeq);
  expectedGuestSeq += n;
}

int32_t TCP_Session::ReadLimit() const
{
  const int32_t options = useTimestamps ? kTimestampOptionsLength : 0;
  // The guest's MSS may promise more than one frame holds.
  const int32_t frameRoom =
      NetPacket::kMaxSize - PacketReader::EthernetPacket::kHeaderLength - kIPv4HeaderLength - kTCPHeaderLength - options;
  const int32_t segmentRoom = std::min<int32_t>(mss - options, frameRoom);
  return std::min(segmentRoom, peerWindow.load() - UnackedLength());
}

bool TCP_Session::Send(PacketReader::IP::IP_Payload* payload)
{
  Segment& segment = *static_cast<Segment*>(payload);
  std::lock_guard lock(m_lock);
  if (remotePort != 0 && (segment.destinationPort != remotePort || segment.sourcePort != guestPort))
  {
    LogError("DEV9: TCP: Packet invalid for current session (Duplicate key?)");
    return false;
  }
  if (segment.GetRST())
  {
    if (socket < 0)
      LogError("DEV9: TCP: Reset closed connection");
    else
      CloseSocket();
    state = TcpState::Closed;
    RaiseClosed();
    return true;
  }
  switch (state)
  {
    case TcpState::Unconnected:
      return Connect(segment);
    case TcpState::SendingSYN_ACK:
      if (segment.sequenceNumber == expectedGuestSeq - 1)
        return true;
      LogError("DEV9: TCP: [PS2] Sent unexpected sequence number from repeated SYN packet, got %u expected %u",
               segment.sequenceNumber, expectedGuestSeq - 1);
      LogError("DEV9: TCP: Invalid repeated SYN (SendingSYN_ACK)");
      return false;
    case TcpState::SentSYN_ACK:
      CompleteHandshake(segment);
      return true;
    case TcpState::Connected:
      if (segment.GetFIN())
        GuestFin(segment, TcpState::PS2Closed);
      else
        ForwardData(segment);
      return true;
    case TcpState::PS2Closed:
      AcceptNoData(segment);
      return true;
    case TcpState::PS2ClosedThenRemote:
      if (!ValidateEmptySegment(segment, true) && ownSeqAcked)
      {
        CloseSocket();
        state = TcpState::Closed;
        RaiseClosed();
      }
      return true;
    case TcpState::RemoteClosed:
      if (segment.GetFIN())
        GuestFin(segment, TcpState::RemoteClosedThenPS2);
      else
        ForwardData(segment);
      return true;
    case TcpState::RemoteClosedThenPS2:
      if (!ValidateEmptySegment(segment, true) && ownSeqAcked)
      {
        CloseSocket();
        state = TcpState::CloseFlagged;
      }
      return true;
    case TcpState::Closed:
      LogError("DEV9: TCP: Attempt to send to a closed TCP connection");
      return false;
    default:
      AbortWithReset();
      LogError("DEV9: TCP: Invalid TCP state");
      return true;
  }
}

bool TCP_Session::Connect(Segment& segment)
{
  remotePort = segment.destinationPort;
  guestPort = segment.sourcePort;
  if (!segment.GetSYN())
  {
    AbortWithReset();
    LogError("DEV9: TCP: Attempt to send data to a non connected connection");
    return true;
  }
  expectedGuestSeq = segment.sequenceNumber + 1;
  guestSeqHistory.fill(segment.sequenceNumber);
  ResetOwnSeq();
  for (const auto& option : segment.options)
  {
    switch (option->OptionCode())
    {
      case 0:
      case 1:
        break;
      case TCPopMSS::kCode:
        mss = static_cast<TCPopMSS*>(option.get())->maxSegmentSize;
        break;
      case TCPopWS::kCode:
        windowScale = static_cast<TCPopWS*>(option.get())->windowScale;
        if (windowScale != 0)
          LogError("DEV9: TCP: Non-zero window scale option");
        break;
      case TCPopTS::kCode:
        lastGuestTimestamp = static_cast<TCPopTS*>(option.get())->senderTimeStamp;
        useTimestamps = true;
        timestampBase = std::chrono::steady_clock::now();
        break;
      default:
        LogError("DEV9: TCP: Got unknown option %d", option->OptionCode());
        break;
    }
  }
  // A SYN's window is never scaled; the shift holds for the guest's later segments.
  peerWindow = segment.windowSize;

  CloseSocket();
  socket = netif::openStreamSocket();
  if (socket < 0)
  {
    LogError("DEV9: TCP: Failed to open socket. Error: %d", netif::lastSocketError());
    RaiseClosed();
    return false;
  }
  if (!hostAdapterIP.IsZero() && !netif::bindSocket(socket, hostAdapterIP.bytes, 0))
    LogError("DEV9: TCP: Failed to bind socket. Error: %d", netif::lastSocketError());
  if (!netif::setNonBlocking(socket))
    LogError("DEV9: TCP: Failed to set non-blocking. Error: %d", netif::lastSocketError());
  if (!netif::setNoDelay(socket))
    LogError("DEV9: TCP: Failed to set TCP_NODELAY. Error: %d", netif::lastSocketError());
  if (!netif::connectSocket(socket, remoteIP.bytes, remotePort))
  {
    const int error = netif::lastSocketError();
    if (netif::classifySocketError(error) != netif::SocketErrorKind::WouldBlock)
    {
      LogError("DEV9: TCP: Failed to connect socket. Error: %d", error);
      RaiseClosed();
      return false;
    }
  }
  state = TcpState::SendingSYN_ACK;
  return true;
}

std::optional<IncomingPayload> TCP_Session::Receive()
{
  IncomingPayload queued;
  if (pendingToGuest.TryDequeue(queued))
    return queued;

  std::unique_lock lock(m_lock);
  switch (state)
  {
    case TcpState::SendingSYN_ACK:
    {
      netif::SocketReadiness ready;
      if (!netif::pollSocket(socket, true, &ready))
        return std::nullopt;
      if (ready.exception)
        return FinishConnect(false);
      if (ready.writable)
        return FinishConnect(true);
      return std::nullopt;
    }
    case TcpState::Connected:
    case TcpState::PS2Closed:
      return ReadFromHost();
    case TcpState::CloseFlagged:
      state = TcpState::Closed;
      lock.unlock();
      RaiseClosed();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<IncomingPayload> TCP_Session::FinishConnect(bool success)
{
  // The pending error tells a finished connect from a failed one, whatever the poll said.
  int error = 0;
  const bool readError = netif::pendingSocketError(socket, &error);
  if (!success || !readError || error != 0)
  {
    if (!readError)
      LogError("DEV9: TCP: Unkown TCP connection error (getsockopt error: %d)", netif::lastSocketError());
    else
      LogError("DEV9: TCP: Connect error: %d", error);
    state = TcpState::Closed;
    RaiseClosed();
    return std::nullopt;
  }
  state = TcpState::SentSYN_ACK;
  auto synAck = std::make_unique<Segment>(std::make_unique<PayloadData>(0));
  synAck->sourcePort = remotePort;
  synAck->destinationPort = guestPort;
  synAck->sequenceNumber = ownSeq;
  AdvanceOwnSeq(1);
  synAck->acknowledgementNumber = expectedGuestSeq;
  synAck->SetSYN(true);
  synAck->SetACK(true);
  synAck->windowSize = static_cast<uint16_t>(2 * mss);
  synAck->options.push_back(std::make_unique<TCPopMSS>(mss));
  synAck->options.push_back(std::make_unique<TCPopNOP>());
  synAck->options.push_back(std::make_unique<TCPopWS>(0));
  if (useTimestamps)
  {
    auto stamped = MakeSegment();
    for (auto& option : stamped->options)
      synAck->options.push_back(std::move(option));
  }
  return IncomingPayload{remoteIP, std::move(synAck)};
}

std::optional<IncomingPayload> TCP_Session::ReadFromHost()
{
  if (MustWaitForAck())
    return std::nullopt;
  const int32_t limit = ReadLimit();
  if (limit <= 0)
    return std::nullopt;
  const long waiting = netif::bytesWaiting(socket);
  if (waiting < 0)
    return std::nullopt;
  if (waiting > limit)
    LogInfo("DEV9: TCP: Got a lot of data: %lu using: %d", static_cast<unsigned long>(waiting), limit);

  std::vector<uint8_t> buffer(static_cast<size_t>(limit));
  const long n = netif::receive(socket, buffer.data(), buffer.size());
  if (n > 0)
  {
    LogVerbose("DEV9: TCP: [SRV] Sending %d bytes", static_cast<int>(n));
    auto segment = MakeSegment(buffer.data(), static_cast<int32_t>(n));
    AdvanceOwnSeq(static_cast<uint32_t>(n));
    segment->SetACK(true);
    segment->SetPSH(true);
    ownSeqAcked = false;
    return IncomingPayload{remoteIP, std::move(segment)};
  }
  if (n == 0)
  {
    if (!netif::shutdownReceive(socket))
      LogError("DEV9: TCP: Shutdown SD_RECEIVE error: %d", netif::lastSocketError());
    auto segment = MakeSegment();
    AdvanceOwnSeq(1);
    segment->SetACK(true);
    segment->SetFIN(true);
    ownSeqAcked = false;
    state = state == TcpState::PS2Closed ? TcpState::PS2ClosedThenRemote : TcpState::RemoteClosed;
    return IncomingPayload{remoteIP, std::move(segment)};
  }
  const int error = netif::lastSocketError();
  switch (netif::classifySocketError(error))
  {
    case netif::SocketErrorKind::Invalid:
    case netif::SocketErrorKind::WouldBlock:
    case netif::SocketErrorKind::Shutdown:
      return std::nullopt;
    default:
      AbortWithReset();
      LogError("DEV9: TCP: Recv error: %d", error);
      return std::nullopt;
  }
}

void TCP_Session::ReadOptions(Segment& segment, bool closing)
{
  for (const auto& option : segment.options)
  {
    const uint8_t code = option->OptionCode();
    if (code == TCPopTS::kCode)
      lastGuestTimestamp = static_cast<TCPopTS*>(option.get())->senderTimeStamp;
    else if (code > 1 && closing)
      LogError("DEV9: TCP: Got Unknown Option %d", code);
    else if (code > 1)
      LogError("DEV9: TCP: Got unknown option %d", code);
  }
}

void TCP_Session::CompleteHandshake(Segment& segment)
{
  if (segment.GetSYN())
  {
    if (segment.sequenceNumber != expectedGuestSeq - 1)
    {
      LogError("DEV9: TCP: [PS2] Sent unexpected sequence number from repeated SYN packet, got %u expected %u",
               segment.sequenceNumber, expectedGuestSeq - 1);
      AbortWithReset();
      LogError("DEV9: TCP: Invalid repeated SYN (SentSYN_ACK)");
    }
    return;
  }
  if (ValidateNumbers(segment, true) == NumberCheck::Bad)
  {
    AbortWithReset();
    LogError("DEV9: TCP: Bad TCP numbers received");
    return;
  }
  ReadOptions(segment, false);
  state = TcpState::Connected;
}

bool TCP_Session::TakeData(Segment& segment)
{
  if (segment.GetSYN())
  {
    AbortWithReset();
    LogError("DEV9: TCP: Attempt to connect to an existing connection");
    return false;
  }
  if (segment.GetURG())
  {
    AbortWithReset();
    LogError("DEV9: TCP: Urgent data not supported");
    return false;
  }
  ReadOptions(segment, false);
  peerWindow = segment.windowSize << windowScale;
  const NumberCheck check = ValidateNumbers(segment, true);
  if (check == NumberCheck::Bad)
  {
    AbortWithReset();
    LogError("DEV9: TCP: Bad TCP numbers received");
    return false;
  }
  const int32_t length = DataLength(segment);
  if (length == 0 || check == NumberCheck::Ahead)
    return true;
  // How many leading bytes arrived before.
  const int32_t old = SeqDelta(expectedGuestSeq, segment.sequenceNumber);
  if (length - old <= 0)
    return true;
  LogVerbose("DEV9: TCP: [PS2] Sending: %d bytes", length);
  // Only what the host socket takes now is acknowledged; the guest sends the rest again, so a
  // remote that stops reading never holds up the thread that runs the guest.
  const uint8_t* data = DataBytes(segment) + old;
  const long written = netif::sendConnected(socket, data, static_cast<size_t>(length - old));
  if (written < 0 && netif::classifySocketError(netif::lastSocketError()) != netif::SocketErrorKind::WouldBlock)
  {
    const int error = netif::lastSocketError();
    AbortWithReset();
    LogError("DEV9: TCP: Send error: %d", error);
    return false;
  }
  const int32_t taken = written > 0 ? static_cast<int32_t>(written) : 0;
  if (taken < length - old)
    hostRefusedData = true;
  if (taken > 0)
    AdvanceExpected(static_cast<uint32_t>(taken));
  return true;
}

void TCP_Session::ForwardData(Segment& segment)
{
  if (TakeData(segment) && DataLength(segment) > 0)
    QueueAck();
}

void TCP_Session::GuestFin(Segment& segment, TcpState next)
{
  // A FIN may carry the guest's last data: the data goes to the host first, and the FIN counts
  // once every byte before it has been taken.
  if (!TakeData(segment))
    return;
  const int32_t finOffset = SeqDelta(segment.sequenceNumber + DataLength(segment), expectedGuestSeq);
  if (finOffset > 0 && hostRefusedData && SeqDelta(segment.sequenceNumber, expectedGuestSeq) < 2 * mss)
  {
    // Bytes before the FIN did not all reach the host: they are acknowledged as far as they did,
    // and the guest sends the rest with its FIN again.
    QueueAck();
    return;
  }
  if (finOffset != 0)
  {
    AbortWithReset();
    LogError("DEV9: TCP: [PS2] Sent unexpected sequence number, got %u expected %u", segment.sequenceNumber,
             expectedGuestSeq);
    LogError("DEV9: TCP: Bad TCP numbers received");
    return;
  }
  AdvanceExpected(1);
  if (next == TcpState::RemoteClosedThenPS2 && ownSeqAcked)
  {
    CloseSocket();
    next = TcpState::CloseFlagged;
  }
  else if (!netif::shutdownSend(socket))
    LogError("DEV9: TCP: Shutdown SD_SEND error: %d", netif::lastSocketError());
  state = next;
  QueueAck();
}

void TCP_Session::AcceptNoData(Segment& segment)
{
  if (segment.GetSYN())
  {
    AbortWithReset();
    LogError("DEV9: TCP: Attempt to connect to an existing connection");
    return;
  }
  ReadOptions(segment, true);
  // The guest's window still bounds what the remote sends it after its close.
  peerWindow = segment.windowSize << windowScale;
  ValidateEmptySegment(segment, true);
}

TCP_Session::NumberCheck TCP_Session::ValidateNumbers(Segment& segment, bool allowOld)
{
  if (segment.acknowledgementNumber == ownSeq)
    ownSeqAcked = true;
  else if (!Holds(ownSeqHistory, segment.acknowledgementNumber))
  {
    LogError("DEV9: TCP: [PS2] Sent unexpected acknowledgement number, did not match old numbers, got %u expected %u",
             segment.acknowledgementNumber, ownSeq);
    return NumberCheck::Bad;
  }
  RecordGuestAck(segment.acknowledgementNumber);
  if (segment.sequenceNumber == expectedGuestSeq)
    return NumberCheck::OK;
  if (!allowOld)
  {
    LogError("DEV9: TCP: [PS2] Sent unexpected sequence number, got %u expected %u", segment.sequenceNumber,
             expectedGuestSeq);
    return NumberCheck::Bad;
  }
  if (DataLength(segment) == 0)
  {
    LogError("DEV9: TCP: [PS2] Sent unexpected sequence number in a empty packet, got %u expected %u",
             segment.sequenceNumber, expectedGuestSeq);
    return NumberCheck::OldData;
  }
  if (Holds(guestSeqHistory, segment.sequenceNumber))
  {
    LogError("DEV9: TCP: [PS2] Sent outdated sequence number in an data packet, got %u expected %u",
             segment.sequenceNumber, expectedGuestSeq);
    return NumberCheck::OldData;
  }
  // A segment that left the guest before the host refused part of an earlier one: it lies within
  // the window offered beyond the last acknowledgement.
  const int32_t ahead = SeqDelta(segment.sequenceNumber, expectedGuestSeq);
  if (hostRefusedData && ahead > 0 && ahead < 2 * mss)
    return NumberCheck::Ahead;
  LogError("DEV9: TCP: [PS2] Sent unexpected sequence number in a data packet, got %u expected %u",
           segment.sequenceNumber, expectedGuestSeq);
  return NumberCheck::Bad;
}

bool TCP_Session::ValidateEmptySegment(Segment& segment, bool allowOld)
{
  if (ValidateNumbers(segment, allowOld) == NumberCheck::Bad)
  {
    AbortWithReset();
    LogError("DEV9: TCP: Bad TCP numbers received");
    return true;
  }
  const int32_t length = DataLength(segment);
  if (length == 0 || SeqDelta(expectedGuestSeq, segment.sequenceNumber) >= length)
    return false;
  AbortWithReset();
  LogError("DEV9: TCP: Invalid packet, packet has data");
  return true;
}

} // namespace Sessions
