// The network adapter for EthApi "TAP": the guest's Ethernet frames go to and come from a TAP
// interface of the host, named by EthDevice. The host adapter record for the internal servers is
// the TAP's own, or its bridge's when the TAP is enslaved to one.
#pragma once

#include "platform/posix/UniqueFd.h"
#include "vemux/DEV9/NetAdapter.h"

#include <memory>
#include <vector>

class TAPAdapter final : public NetAdapter
{
public:
  TAPAdapter();
  ~TAPAdapter() override;

  bool isBlocking() override { return true; }
  bool isInitialised() override { return htap.valid(); }
  // Waits for a frame from the TAP or for `close`.
  bool recv(NetPacket* packet) override;
  bool send(NetPacket* packet) override;
  void reloadSettings() override;
  void close() override;

  static std::vector<NetAdapterEntry> ListAdapters();

private:
  posix::UniqueFd htap;
  posix::UniqueFd cancel;
  // Large enough for any frame the kernel hands over, so oversized ones are seen whole and dropped.
  std::unique_ptr<uint8_t[]> readBuffer;
};

// The record of the TAP interface `name`, or of the bridge above it; false when there is none.
bool GetWin32TAPAdapter(const std::string& name, HostAdapter* adapter);
