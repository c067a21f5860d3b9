// The DNS log: the header, its flags and every entry of a message, one line each.
#include "vemux/DEV9/PacketReader/IP/UDP/DNS/DNS_Packet.h"

#include "common/Logger.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <fmt/format.h>

#include <iterator>
#include <string>

namespace PacketReader::IP::UDP::DNS {

namespace {

constexpr const char* kOpCodeNames[] = {"Query", "IQuery", "Status", "Reserved", "Notify", "Update"};
constexpr const char* kResultNames[] = {"NoError",  "FormatError", "ServerFailure", "NameError",
                                        "NotImplemented", "Refused", "YXDomain", "YXRRSet",
                                        "NXRRSet", "NotAuth", "NotZone"};

template <size_t N>
const char* NameOf(const char* const (&names)[N], uint8_t value)
{
  return value < N ? names[value] : "Unknown";
}

const char* TrueFalse(bool value)
{
  return value ? "True" : "False";
}

// The data as the decimal value of each byte, joined with ":".
std::string DecimalBytes(const std::vector<uint8_t>& data)
{
  std::string text;
  for (size_t i = 0; i < data.size(); i++)
    text += fmt::format("{}{}", i ? ":" : "", data[i]);
  return text;
}

void LogRecords(const char* section, const std::vector<DNS_ResponseEntry>& records)
{
  for (size_t i = 0; i < records.size(); i++)
  {
    const DNS_ResponseEntry& record = records[i];
    const int index = static_cast<int>(i);
    LogInfo("DEV9: DNS: %s%i Name %s", section, index, record.name.c_str());
    LogInfo("DEV9: DNS: %s%i Type %i", section, index, record.entryType);
    LogInfo("DEV9: DNS: %s%i Class %i", section, index, record.entryClass);
    LogInfo("DEV9: DNS: %s%i TTL %i", section, index, static_cast<int>(record.timeToLive));
    LogInfo("DEV9: DNS: %s%i Data %s", section, index, DecimalBytes(record.data).c_str());
  }
}

} // namespace

void LogDnsPacket(UDP_Packet& udp)
{
  const std::vector<uint8_t> bytes = SerializedBytes(*udp.CarriedPayload());
  std::unique_ptr<DNS_Packet> dns = DNS_Packet::Parse(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (!dns)
    return;
  LogInfo("DEV9: DNS: ID %i", dns->id);
  LogInfo("DEV9: DNS: Is Response? %s", TrueFalse(dns->GetQR()));
  LogInfo("DEV9: DNS: OpCode %s (%i)", NameOf(kOpCodeNames, dns->GetOpCode()), dns->GetOpCode());
  LogInfo("DEV9: DNS: Is Authoritative (not cached)? %s", TrueFalse(dns->GetAA()));
  LogInfo("DEV9: DNS: Is Truncated? %s", TrueFalse(dns->GetTC()));
  LogInfo("DEV9: DNS: Recursion Desired? %s", TrueFalse(dns->GetRD()));
  LogInfo("DEV9: DNS: Recursion Available? %s", TrueFalse(dns->GetRA()));
  LogInfo("DEV9: DNS: Zero %i", dns->GetZ());
  LogInfo("DEV9: DNS: Authenticated Data? %s", TrueFalse(dns->GetAD()));
  LogInfo("DEV9: DNS: Checking Disabled? %s", TrueFalse(dns->GetCD()));
  LogInfo("DEV9: DNS: Result %s (%i)", NameOf(kResultNames, dns->GetRCode()), dns->GetRCode());
  LogInfo("DEV9: DNS: Question Count %i", static_cast<int>(dns->questions.size()));
  LogInfo("DEV9: DNS: Answer Count %i", static_cast<int>(dns->answers.size()));
  LogInfo("DEV9: DNS: Authority Count %i", static_cast<int>(dns->authorities.size()));
  LogInfo("DEV9: DNS: Additional Count %i", static_cast<int>(dns->additional.size()));
  for (size_t i = 0; i < dns->questions.size(); i++)
  {
    const DNS_QuestionEntry& question = dns->questions[i];
    const int index = static_cast<int>(i);
    LogInfo("DEV9: DNS: Q%i Name %s", index, question.name.c_str());
    LogInfo("DEV9: DNS: Q%i Type %i", index, question.entryType);
    LogInfo("DEV9: DNS: Q%i Class %i", index, question.entryClass);
  }
  LogRecords("Ans", dns->answers);
  LogRecords("Auth", dns->authorities);
  LogRecords("Add", dns->additional);
}

} // namespace PacketReader::IP::UDP::DNS
