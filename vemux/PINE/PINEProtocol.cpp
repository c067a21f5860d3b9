#include "vemux/PINE/PINEProtocol.h"

#include "common/Error.h"
#include "vemux/Config/BuildVersion.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/Host/HostServices.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>

namespace {

void HostCpuThreadRunner(std::function<void()> task)
{
  Host::RunOnCPUThread(std::move(task), false);
}

std::atomic<PINEServer::CpuThreadRunner> s_cpu_thread_runner{HostCpuThreadRunner};

// Command length (opcode included) and whether the command needs a live machine, by opcode.
struct OpcodeInfo
{
  uint8_t length;
  bool needs_live;
};
constexpr OpcodeInfo kOpcodes[16] = {
  {5, true}, {5, true}, {5, true}, {5, true},   // reads
  {6, true}, {7, true}, {9, true}, {13, true},  // writes
  {1, false},                                   // Version
  {2, true}, {2, true},                         // SaveState, LoadState
  {1, true}, {1, true}, {1, true}, {1, true},   // GameTitle, DiscSerial, DiscCrc, DiscVersion
  {1, false},                                   // EmulatorStatus
};

template <typename T>
T Load(const uint8_t* at)
{
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

// The reply under construction; every append is checked against the reply's limit first.
class ReplyWriter
{
public:
  explicit ReplyWriter(std::vector<uint8_t>& buffer) : m_buffer(buffer) {}

  uint32_t Position() const { return m_position; }
  // Bytes that may still be appended, where they go, and taking `bytes` of them as written.
  uint32_t Room() const { return PINEServer::kMaxReplySize - m_position; }
  uint8_t* Tail() { return m_buffer.data() + m_position; }
  void Advance(uint32_t bytes) { m_position += bytes; }

  template <typename T>
  bool Append(T value)
  {
    if (m_position + sizeof(T) > PINEServer::kMaxReplySize)
      return false;
    std::memcpy(m_buffer.data() + m_position, &value, sizeof(T));
    m_position += sizeof(T);
    return true;
  }

  // A length (characters + 1), the characters and a zero byte.
  bool AppendText(const std::string& text)
  {
    const uint64_t field = 4 + static_cast<uint64_t>(text.size()) + 1;
    if (m_position + field > PINEServer::kMaxReplySize)
      return false;
    Append(static_cast<uint32_t>(text.size() + 1));
    std::memcpy(m_buffer.data() + m_position, text.data(), text.size());
    m_buffer[m_position + text.size()] = 0;
    m_position += static_cast<uint32_t>(text.size() + 1);
    return true;
  }

private:
  std::vector<uint8_t>& m_buffer;
  uint32_t m_position = 5;
};

uint32_t Finish(std::vector<uint8_t>& buffer, uint32_t size, uint8_t status)
{
  std::memcpy(buffer.data(), &size, 4);
  buffer[4] = status;
  return size;
}

void PostSaveState(uint8_t slot)
{
  s_cpu_thread_runner.load()([slot] {
    VMManager::SaveStateToSlot(slot, true, [slot](const std::string& message) {
      SaveState::ReportSaveErrorOnScreen(message, slot);
    });
  });
}

void PostLoadState(uint8_t slot)
{
  s_cpu_thread_runner.load()([slot] {
    Error error;
    if (!VMManager::RestoreStateFromSlot(slot, false, &error))
      SaveState::ReportLoadErrorOnScreen(error.description, slot, false);
  });
}

uint32_t EmulatorStatus()
{
  switch (VMManager::CurrentVMState())
  {
    case VMRunState::Running:
      return 0;
    case VMRunState::Paused:
      return 1;
    default:
      return 2;
  }
}

std::string VersionText()
{
  // "VEMUX " and the version, as the reply's text field carries it.
  return std::string("VEMUX ") + kBuildVersion;
}

// A write to a page that is not directly mapped is dropped; the command still succeeds.
template <typename T, bool (*Poke)(uint32_t, const T*)>
bool WriteGuest(uint32_t address, const uint8_t* args)
{
  const T value = Load<T>(args + 4);
  Poke(address, &value);
  return true;
}

// Runs one whole, checked command other than a read (RunReads runs those); false when its reply
// field does not fit.
bool RunCommand(uint8_t opcode, const uint8_t* args, ReplyWriter& reply)
{
  const uint32_t address = opcode <= PINEServer::Write64 ? Load<uint32_t>(args) : 0;
  switch (opcode)
  {
    case PINEServer::Write8:
      return WriteGuest<uint8_t, vtlbPoke8>(address, args);
    case PINEServer::Write16:
      return WriteGuest<uint16_t, vtlbPoke16>(address, args);
    case PINEServer::Write32:
      return WriteGuest<uint32_t, vtlbPoke32>(address, args);
    case PINEServer::Write64:
      return WriteGuest<uint64_t, vtlbPoke64>(address, args);
    case PINEServer::Version:
      return reply.AppendText(VersionText());
    case PINEServer::SaveState:
      PostSaveState(args[0]);
      return true;
    case PINEServer::LoadState:
      PostLoadState(args[0]);
      return true;
    case PINEServer::GameTitle:
      return reply.AppendText(VMManager::CurrentTitle(false));
    case PINEServer::DiscSerial:
      return reply.AppendText(VMManager::CurrentDiscSerial());
    case PINEServer::DiscCrc:
      return reply.AppendText(fmt::format("{:08x}", VMManager::CurrentDiscCRC()));
    case PINEServer::DiscVersion:
      return reply.AppendText(VMManager::CurrentDiscVersion());
    case PINEServer::EmulatorStatus:
      return reply.Append(EmulatorStatus());
    default:
      return false;
  }
}

// Runs the reads of opcode commands[i] (T wide) that follow one another from there, while each is
// whole and its field fits, resolving a page once for the reads on it; returns where the first
// command not run starts. A page that is not direct reads as 0, as the peeks do.
template <typename T>
uint32_t RunReadsOf(const uint8_t* commands, uint32_t i, uint32_t count, ReplyWriter& reply)
{
  constexpr uint32_t kLength = 5;
  const uint8_t opcode = commands[i];
  const uint32_t most = std::min<uint32_t>((count - i) / kLength, reply.Room() / sizeof(T));
  const uint8_t* at = commands + i;
  const uint8_t* const end = at + kLength * most;
  uint8_t* out = reply.Tail();
  // Page bases are multiples of the page size, so 1 is none.
  uint32_t page = 1;
  const uint8_t* host = nullptr;
  for (; at != end && *at == opcode; at += kLength, out += sizeof(T))
  {
    const uint32_t address = Load<uint32_t>(at + 1);
    if ((address & ~kVtlbPageMask) != page)
    {
      page = address & ~kVtlbPageMask;
      host = vtlbDirectPage(address);
    }
    const T value = host ? Load<T>(host + (address & kVtlbPageMask)) : T{};
    std::memcpy(out, &value, sizeof(T));
  }
  const uint32_t run = static_cast<uint32_t>(at - (commands + i)) / kLength;
  reply.Advance(run * static_cast<uint32_t>(sizeof(T)));
  return i + run * kLength;
}

uint32_t RunReads(const uint8_t* commands, uint32_t i, uint32_t count, ReplyWriter& reply)
{
  switch (commands[i])
  {
    case PINEServer::Read8:
      return RunReadsOf<uint8_t>(commands, i, count, reply);
    case PINEServer::Read16:
      return RunReadsOf<uint16_t>(commands, i, count, reply);
    case PINEServer::Read32:
      return RunReadsOf<uint32_t>(commands, i, count, reply);
    default:
      return RunReadsOf<uint64_t>(commands, i, count, reply);
  }
}

// Whether the fixed-size reply field of a command fits before it runs, so that a failing command
// has no effect (writes and posts have no field and always fit).
bool FixedFieldFits(uint8_t opcode, uint32_t position)
{
  static constexpr uint8_t kFieldLength[16] = {1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
  return position + kFieldLength[opcode] <= PINEServer::kMaxReplySize;
}

} // namespace

void PINEServer::SetCpuThreadRunner(CpuThreadRunner runner)
{
  s_cpu_thread_runner.store(runner ? runner : HostCpuThreadRunner);
}

PINEServer::IPCBuffer PINEServer::ParseCommand(std::span<const uint8_t> commands, std::vector<uint8_t>& reply_buffer,
                                               uint32_t count)
{
  const uint32_t size = BuildReply(commands, reply_buffer, count);
  return {static_cast<int32_t>(size), std::vector<uint8_t>(reply_buffer.begin(), reply_buffer.begin() + size)};
}

uint32_t PINEServer::BuildReply(std::span<const uint8_t> commands, std::vector<uint8_t>& reply_buffer, uint32_t count)
{
  if (reply_buffer.size() < kReplyBufferSize)
    reply_buffer.resize(kReplyBufferSize);
  count = std::min<uint64_t>(count, commands.size());

  ReplyWriter reply(reply_buffer);
  // The run state is read once per batch: the server thread does not synchronise with the CPU
  // thread, so a change during the batch counts as coming after it.
  std::optional<bool> live;
  uint32_t i = 0;
  while (i < count)
  {
    const uint8_t opcode = commands[i];
    if (opcode > EmulatorStatus)
      return Finish(reply_buffer, 5, kStatusFailure);
    const OpcodeInfo& info = kOpcodes[opcode];
    if (info.needs_live && !live)
      live = VMManager::IsVMLive();
    if ((info.needs_live && !*live) || i + info.length > count ||
        !FixedFieldFits(opcode, reply.Position()))
      return Finish(reply_buffer, 5, kStatusFailure);
    if (opcode <= Read64)
    {
      // Checked above, so at least this read runs; a following one that fails stops the run
      // and is refused by the checks.
      i = RunReads(commands.data(), i, count, reply);
      continue;
    }
    if (!RunCommand(opcode, commands.data() + i + 1, reply))
      return Finish(reply_buffer, 5, kStatusFailure);
    i += info.length;
  }
  return Finish(reply_buffer, reply.Position(), kStatusSuccess);
}
