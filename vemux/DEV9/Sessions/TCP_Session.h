// One guest TCP connection carried over one host TCP socket: the session plays the remote's
// endpoint toward the guest with sequence numbers of its own, and the host stack keeps the
// remote side reliable.
#pragma once

#include "vemux/DEV9/LockFreeQueue.h"
#include "vemux/DEV9/Sessions/BaseSession.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace PacketReader::IP::TCP {
class TCP_Packet;
}

namespace Sessions {

enum class TcpState : uint32_t
{
  Unconnected,
  SendingSYN_ACK,
  SentSYN_ACK,
  Connected,
  PS2Closed,
  PS2ClosedThenRemote,
  RemoteClosed,
  RemoteClosedThenPS2,
  CloseFlagged,
  Closed,
};

class TCP_Session final : public BaseSession
{
public:
  TCP_Session(const ConnectionKey& key, IPv4Address hostAdapterIP);
  ~TCP_Session() override;

  std::optional<IncomingPayload> Receive() override;
  bool Send(PacketReader::IP::IP_Payload* payload) override;
  void Reset() override;

  TcpState State();

private:
  using Segment = PacketReader::IP::TCP::TCP_Packet;
  enum class NumberCheck { OK, OldData, Ahead, Bad };

  bool Connect(Segment& segment);
  std::optional<IncomingPayload> FinishConnect(bool success);
  std::optional<IncomingPayload> ReadFromHost();
  void CompleteHandshake(Segment& segment);
  // Checks a segment of an open connection and writes its new data to the host socket; false when
  // it reset the connection.
  bool TakeData(Segment& segment);
  void ForwardData(Segment& segment);
  // The guest's FIN, with or without data.
  void GuestFin(Segment& segment, TcpState next);
  void AcceptNoData(Segment& segment);
  NumberCheck ValidateNumbers(Segment& segment, bool allowOld);
  bool ValidateEmptySegment(Segment& segment, bool allowOld);
  // Takes the guest's timestamp; `closing` words the unknown-option message of a closing guest.
  void ReadOptions(Segment& segment, bool closing);

  std::unique_ptr<Segment> MakeSegment(const uint8_t* data = nullptr, int32_t length = 0);
  void QueueToGuest(std::unique_ptr<Segment> segment);
  void QueueAck();
  void AbortWithReset();
  void CloseSocket();
  void AdvanceOwnSeq(uint32_t n);
  void ResetOwnSeq();
  void RecordGuestAck(uint32_t ack);
  int32_t UnackedLength() const;
  bool MustWaitForAck() const;
  void AdvanceExpected(uint32_t n);
  // The largest data a segment to the guest may carry now.
  int32_t ReadLimit() const;

  LockFreeQueue<IncomingPayload> pendingToGuest;
  // Every state transition and socket replacement happens under this lock, held for the whole of
  // one guest segment or one poll.
  std::mutex m_lock;
  int socket = -1;
  TcpState state = TcpState::Unconnected;
  uint16_t guestPort = 0;
  uint16_t remotePort = 0;
  uint16_t mss = 1460;
  int windowScale = 0;
  std::atomic<int> peerWindow{1460};
  uint32_t lastGuestTimestamp = 0;
  std::chrono::steady_clock::time_point timestampBase;
  bool useTimestamps = false;
  uint32_t expectedGuestSeq = 0;
  std::array<uint32_t, 5> guestSeqHistory{};
  uint32_t ownSeq = 1;
  std::array<uint32_t, 64> ownSeqHistory{};
  uint32_t lastGuestAck = 1;
  std::atomic<bool> ownSeqAcked{true};
  // The host socket once took only part of the guest's data: the guest's segments sent after it,
  // within the offered window, are acknowledged at the first unwritten byte and dropped.
  bool hostRefusedData = false;
};

// The wrapping difference a - b of two sequence numbers.
int32_t SeqDelta(uint32_t a, uint32_t b);

} // namespace Sessions
