// Capture files in the classic pcap format with Ethernet frames, as scapy and tshark read and
// write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Frame = std::vector<uint8_t>;

// The folder of the test packets the build makes.
inline const std::string kFixtures = DEV9_FIXTURES_DIR;

// The frames of a little-endian pcap file in order; false when it cannot be read.
bool ReadPcap(const std::string& path, std::vector<Frame>* frames);
bool WritePcap(const std::string& path, const std::vector<Frame>& frames);
