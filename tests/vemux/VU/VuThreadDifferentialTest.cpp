// The same VU1 work run with VU1 on the EE's thread and on its own: VU1's memories and registers,
// the GS local memory and draws, and the SIGNAL, FINISH and LABEL seen after each program must be
// the same. The work is a stream of little-endian words: the VU1 thread's own commands (program
// starts, micro and data memory writes) and VIF1 packets (kVif1Packet, a word count, the words,
// fed through VIF1's FIFO port), generated from seeds around the transform program of the VU
// tests, and ending in generated programs of FMAC uppers, flag instructions and a counted loop;
// VEMUX_MTVU_STREAM names a stream file replayed as well, VEMUX_MTVU_SEEDS the number of seeds.
#include "VuDifferential.h"
#include "VuThreadFixture.h"
#include "VuTransformProgram.h"

#include "common/FileContents.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace VuTransform;

// Data memory: the signalling packet, then room for random writes; micro memory: the transform
// program at 0, the signalling program at index 0x100, random writes from 0x1000.
constexpr uint32_t kSignalPacket = 0x200;
constexpr uint32_t kScratchData = 0x2400;
constexpr uint32_t kSignalProgram = 0x100;
constexpr uint32_t kScratchMicro = 0x1000;
// Instruction index of the generated programs, among the random micro writes.
constexpr uint32_t kGeneratedProgram = 0x600;
constexpr uint32_t kVif1Itop = 0x10003CD0;
constexpr uint32_t kVif1Top = 0x10003CE0;
constexpr uint32_t kIntcStat = 0x1000F000;
// A stream record that is not a ring command: a VIF1 packet.
constexpr uint32_t kVif1Packet = 0x100;
constexpr uint32_t kStcycl = 0x01000000, kStmod = 0x05000000, kMscal = 0x14000000, kFlush = 0x11000000,
                   kStrow = 0x30000000;

constexpr uint32_t UnpackV4(uint32_t quadwords, uint32_t address)
{
  return 0x6C000000 | ((quadwords & 0xFF) << 16) | address;
}

// After each program: CSR's SIGNAL and FINISH bits, SIGLBLID, the queued SIGNAL, the FINISH state
// and the raised interrupts.
using EventsSeen = std::array<uint64_t, 6>;

struct Outcome
{
  std::vector<uint8_t> micro;
  std::vector<uint8_t> data;
  std::vector<uint8_t> registers;
  GSOutcome gs;
  std::vector<EventsSeen> events;
  // VIF1's row registers after each VIF1 packet.
  std::vector<uint32_t> rows;
};

class StreamWriter
{
public:
  void Write(uint32_t command, uint32_t address, const void* bytes, uint32_t size)
  {
    words.insert(words.end(), {command, address, size});
    const size_t at = words.size();
    words.resize(at + (size + 3) / 4, 0);
    std::memcpy(&words[at], bytes, size);
  }
  void Vif1Packet(std::vector<uint32_t> packet)
  {
    while (packet.size() % 4 != 0)
      packet.push_back(0);
    words.insert(words.end(), {kVif1Packet, static_cast<uint32_t>(packet.size())});
    words.insert(words.end(), packet.begin(), packet.end());
  }
  void Execute(uint32_t start, uint32_t top = 0, uint32_t itop = 0)
  {
    words.insert(words.end(), {VU_Thread::kExecute, start, top, itop, 0});
  }
  std::vector<uint32_t> words;
};

std::vector<uint8_t> ProgramBytes(const std::vector<Pair>& program)
{
  std::vector<uint8_t> bytes(program.size() * 8);
  for (size_t i = 0; i < program.size(); ++i)
  {
    const uint32_t words[2] = {program[i].lower, program[i].upper};
    std::memcpy(&bytes[i * 8], words, sizeof(words));
  }
  return bytes;
}

// Reads VIF1's TOP and ITOP into VI5 and VI6, kicks the packet at kSignalPacket and ends.
std::vector<Pair> SignalProgram()
{
  return {{Upper::kNop, Group(0, 26, 0, 5, 0)},
          {Upper::kNop, Group(1, 26, 0, 6, 0)},
          {Upper::kNop, Iaddiu(4, 0, kSignalPacket)},
          {Upper::kNop, Group(0, 27, 0, 0, 4)},
          {Upper::kNop | UpperBits::E, Lower::kNop},
          {Upper::kNop, Lower::kNop}};
}

// A generated VU1 program whose no-op lower words become, now and then, flag instructions with
// random fields: status, MAC and clip readers into VI1-VI14 (VI15 counts the loop), FSSET and
// FCSET.
std::vector<uint32_t> FlagProgram(std::mt19937& engine)
{
  static constexpr uint32_t kFlagOps[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x1A, 0x1B, 0x1C};
  const uint32_t noLower = Group(0, 12, 0, 0, 0);
  std::vector<uint32_t> words = VuGenerateProgram(engine, 1, 12, 1 + static_cast<int>(engine() % 3));
  for (size_t i = 2; i + 8 < words.size(); i += 2)
  {
    if (words[i] != noLower || engine() % 2 != 0)
      continue;
    const uint32_t op = kFlagOps[engine() % std::size(kFlagOps)];
    uint32_t word = (op << 25) | (engine() & 0x1FFFFFF);
    if (op == 0x14 || op >= 0x16)
      word = (word & ~(31u << 16)) | ((1 + engine() % 14) << 16);
    words[i] = word;
  }
  return words;
}

std::vector<uint32_t> SeededStream(uint32_t seed, const TransformModel& model)
{
  std::mt19937 engine(seed);
  const auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
  const uint32_t count = static_cast<uint32_t>(model.vertices.size() / 4);
  const uint32_t out = kPacket + static_cast<uint32_t>(model.header.size() / 2);
  StreamWriter s;
  const std::vector<uint8_t> transform = ProgramBytes(TransformProgram(count, out));
  const std::vector<uint8_t> signal = ProgramBytes(SignalProgram());
  s.Write(VU_Thread::kMicroMemoryWrite, 0, transform.data(), static_cast<uint32_t>(transform.size()));
  s.Write(VU_Thread::kMicroMemoryWrite, kSignalProgram * 8, signal.data(), static_cast<uint32_t>(signal.size()));
  s.Write(VU_Thread::kDataMemoryWrite, kMatrix * 16, model.matrix.data(), 64);
  s.Write(VU_Thread::kDataMemoryWrite, kOffset * 16, model.offset.data(), 16);
  s.Write(VU_Thread::kDataMemoryWrite, kPacket * 16, model.header.data(),
          static_cast<uint32_t>(model.header.size() * 8));
  for (int step = 0; step < 14; ++step)
  {
    switch (rng() % 6)
    {
      case 4:
      {
        // Through VIF1: the vertices unpacked, the transform started and waited for.
        std::vector<uint32_t> packet = {kStcycl | 0x0404, UnpackV4(count, kVertices)};
        for (size_t i = 0; i < model.vertices.size(); ++i)
          packet.push_back(model.vertices[i] ^ (i % 4 < 2 ? (rng() & 0x3FFF) : 0));
        packet.insert(packet.end(), {kMscal, kFlush});
        s.Vif1Packet(packet);
        break;
      }
      case 5:
      {
        // Through VIF1: scratch quadwords added to the row registers.
        const uint32_t quadwords = 1 + rng() % 8;
        std::vector<uint32_t> packet = {kStcycl | 0x0404, kStrow, rng(), rng(), rng(), rng(), kStmod | 1,
                                        UnpackV4(quadwords, kScratchData / 16 + rng() % 256)};
        for (uint32_t i = 0; i < quadwords * 4; ++i)
          packet.push_back(rng());
        packet.push_back(kStmod);
        s.Vif1Packet(packet);
        break;
      }
      case 0:
      {
        // The model's vertices moved a little: new corners, the same draw.
        std::vector<float> vertices(model.vertices.size());
        std::memcpy(vertices.data(), model.vertices.data(), vertices.size() * 4);
        for (size_t i = 0; i < vertices.size(); i += 4)
        {
          vertices[i] += static_cast<float>(static_cast<int>(rng() % 17) - 8);
          vertices[i + 1] += static_cast<float>(static_cast<int>(rng() % 17) - 8);
        }
        s.Write(VU_Thread::kDataMemoryWrite, kVertices * 16, vertices.data(), static_cast<uint32_t>(vertices.size() * 4));
        s.Execute(0);
        break;
      }
      case 1:
      {
        const uint64_t id = rng(), mask = rng();
        const std::vector<uint32_t> packet = [&] {
          std::vector<uint32_t> words = GifTag(3, true, 0, 1, 0xE);
          for (const auto& ad : {AdWrite(0x60, (mask << 32) | id), AdWrite(0x61, 0), AdWrite(0x62, (id << 32) | mask)})
            words.insert(words.end(), ad.begin(), ad.end());
          return words;
        }();
        s.Write(VU_Thread::kDataMemoryWrite, kSignalPacket * 16, packet.data(), static_cast<uint32_t>(packet.size() * 4));
        s.Execute(kSignalProgram, rng() & 0x3FF, rng() & 0x3FF);
        break;
      }
      case 2:
      {
        // Random bytes, up to the end of memory and past it (the part past the end is dropped).
        const uint32_t address = kScratchData + rng() % (kVu1Bytes - kScratchData);
        std::vector<uint8_t> bytes(1 + rng() % kVu1Bytes);
        for (uint8_t& b : bytes)
          b = static_cast<uint8_t>(rng());
        s.Write(VU_Thread::kDataMemoryWrite, address, bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
      }
      default:
      {
        const uint32_t address = kScratchMicro + rng() % (kVu1Bytes - kScratchMicro);
        std::vector<uint8_t> bytes(1 + rng() % 256);
        for (uint8_t& b : bytes)
          b = static_cast<uint8_t>(rng());
        s.Write(VU_Thread::kMicroMemoryWrite, address, bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
      }
    }
  }
  for (int program = 0; program < 2; ++program)
  {
    const std::vector<uint32_t> words = FlagProgram(engine);
    s.Write(VU_Thread::kMicroMemoryWrite, kGeneratedProgram * 8, words.data(), static_cast<uint32_t>(words.size() * 4));
    s.Execute(kGeneratedProgram);
  }
  return s.words;
}

std::vector<uint32_t> ReadStreamFile(const char* path)
{
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

class VuThreadDifferentialTest : public VuThreadTest
{
protected:
  Outcome Run(const std::vector<uint32_t>& stream, bool threaded)
  {
    mtvuThread.WaitUntilIdle();
    MTGS::WaitGS(false);
    UseVuThread(threaded);
    g_emulator_config.Speedhacks.vu1Instant = true;
    m_machine.ResetUnits();
    std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
    gifUnit.Reset(false);
    vif1Reset();
    mtvuThread.Reset();
    Outcome out;
    Replay(stream, threaded, out);
    if (threaded)
      mtvuThread.WaitUntilIdle();
    MTGS::WaitGS(false);
    out.micro.assign(vu1Regs.microMem, vu1Regs.microMem + kVu1Bytes);
    out.data.assign(vu1Regs.dataMem, vu1Regs.dataMem + kVu1Bytes);
    const auto* vf = reinterpret_cast<const uint8_t*>(vu1Regs.VF);
    out.registers.assign(vf, vf + sizeof(vu1Regs.VF) + sizeof(vu1Regs.VI) + sizeof(vu1Regs.ACC));
    out.gs = gs->TakeOutcome();
    MTGS::WaitGS(false);
    Restart();
    return out;
  }

  static void RecordEvents(Outcome& out)
  {
    out.events.push_back({eeGsPrivRegs.CSR & 3, eeGsPrivRegs.SIGLBLID, gifUnit.signal.queued, gifUnit.signal.data,
                          uint64_t{gifUnit.finish.pending} | gifUnit.finish.fired << 1, eeHwRegister32(kIntcStat)});
    // The EE acknowledges, so that the next program's SIGNAL is not a second one.
    eeGsPrivRegs.CSR = 0;
    gifUnit.signal = GifSignal{};
    gifUnit.finish = GifFinish{};
    eeHwRegister32(kIntcStat) = 0;
  }

  static void Replay(const std::vector<uint32_t>& stream, bool threaded, Outcome& out)
  {
    size_t i = 0;
    const auto take = [&](size_t n) {
      const bool there = i + n <= stream.size();
      EXPECT_TRUE(there) << "the stream ends inside a command";
      return there;
    };
    while (i < stream.size())
    {
      const uint32_t code = stream[i++];
      if (code == VU_Thread::kExecute && take(4))
      {
        eeHwRegister32(kVif1Top) = stream[i + 1];
        eeHwRegister32(kVif1Itop) = stream[i + 2];
        vuControl(vu0Regs, VuReg::Fbrst) = stream[i + 3];
        vu1StartMicroProgram(static_cast<int32_t>(stream[i]));
        vu1FinishMicroProgram(true);
        i += 4;
        RecordEvents(out);
      }
      else if ((code == VU_Thread::kMicroMemoryWrite || code == VU_Thread::kDataMemoryWrite) && take(2))
      {
        const uint32_t address = stream[i] & (kVu1Bytes - 1);
        const uint32_t size = stream[i + 1];
        i += 2;
        if (!take((size + 3) / 4))
          return;
        const uint32_t* data = &stream[i];
        i += (size + 3) / 4;
        const bool micro = code == VU_Thread::kMicroMemoryWrite;
        if (threaded)
        {
          if (micro)
            mtvuThread.QueueMicroMemoryWrite(address, data, size);
          else
            mtvuThread.QueueDataMemoryWrite(address, data, size);
        }
        else
        {
          // As the machine's writers of micro memory do, the provider drops what it compiled there.
          if (micro)
            activeVu1Cpu->ClearPrograms(address, std::min(size, kVu1Bytes - address));
          std::memcpy((micro ? vu1Regs.microMem : vu1Regs.dataMem) + address, data,
                      std::min(size, kVu1Bytes - address));
        }
      }
      else if (code == kVif1Packet && take(1) && take(1 + stream[i]))
      {
        const uint32_t words = stream[i++] & ~3u;
        for (uint32_t q = 0; q < words; q += 4)
          vif1FifoWrite(&stream[i + q]);
        i += stream[i - 1];
        // A wait for VU1 holds the rest in the port until the program has ended.
        for (int round = 0; round < 64 && vifFifoHeldWords(1) != 0; ++round)
        {
          vu1FinishMicroProgram(true);
          vifResumeFifo(1);
        }
        EXPECT_EQ(vifFifoHeldWords(1), 0u);
        vu1FinishMicroProgram(true);
        const VifUnitState& vif = threaded ? Vif::VuLinks().Vif1ThreadState() : vif1State;
        out.rows.insert(out.rows.end(), vif.row, vif.row + 4);
        RecordEvents(out);
      }
      else
      {
        ADD_FAILURE() << "unknown command " << code << " at word " << i - 1;
        return;
      }
    }
  }

  void ExpectAlike(const std::vector<uint32_t>& stream)
  {
    const Outcome off = Run(stream, false);
    const Outcome on = Run(stream, true);
    EXPECT_FALSE(off.events.empty());
    EXPECT_TRUE(off.micro == on.micro);
    EXPECT_TRUE(off.data == on.data);
    EXPECT_TRUE(off.registers == on.registers);
    EXPECT_TRUE(off.gs.memory == on.gs.memory);
    EXPECT_EQ(off.gs.draws, on.gs.draws);
    EXPECT_EQ(off.events, on.events);
    EXPECT_EQ(off.rows, on.rows);
  }
};

TEST_F(VuThreadDifferentialTest, StreamsGiveTheSameMachineWithAndWithoutTheThread)
{
  const TransformModel model = ReadModel(VU_TRANSFORM_MODEL);
  const char* seeds_text = std::getenv("VEMUX_MTVU_SEEDS");
  const uint32_t seeds = seeds_text ? static_cast<uint32_t>(std::strtoul(seeds_text, nullptr, 10)) : 6;
  for (uint32_t seed = 1; seed <= seeds; ++seed)
  {
    SCOPED_TRACE(seed);
    ExpectAlike(SeededStream(seed, model));
  }
  if (const char* file = std::getenv("VEMUX_MTVU_STREAM"))
  {
    SCOPED_TRACE(file);
    ExpectAlike(ReadStreamFile(file));
  }
}

} // namespace
