// The packet-capture library, loaded at run time so that the program starts without it. Only the
// functions the capture adapter calls are reachable; loading also checks that the rest of the
// library's interface is there.
#pragma once

#include <pcap/pcap.h>

struct PcapFunctions
{
  decltype(&pcap_open_live) open_live;
  decltype(&pcap_close) close;
  decltype(&pcap_next_ex) next_ex;
  decltype(&pcap_setfilter) setfilter;
  decltype(&pcap_setnonblock) setnonblock;
  decltype(&pcap_sendpacket) sendpacket;
  decltype(&pcap_geterr) geterr;
  decltype(&pcap_compile) compile;
  decltype(&pcap_freecode) freecode;
  decltype(&pcap_datalink) datalink;
  decltype(&pcap_datalink_val_to_name) datalink_val_to_name;
  decltype(&pcap_findalldevs) findalldevs;
  decltype(&pcap_freealldevs) freealldevs;
};

// True at once when loaded. Otherwise loads "libpcap.so.0.8" and binds its functions; false,
// with the library let go, when it is missing or lacks one of them (the next call tries again).
bool LoadPcapLibrary();
// Valid after LoadPcapLibrary gave true.
const PcapFunctions& Pcap();

// Tests only: the soname to load from now on; the loaded library is let go.
void SetPcapLibraryNameForTests(const char* soname);
