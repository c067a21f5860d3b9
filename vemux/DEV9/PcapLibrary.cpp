#include "vemux/DEV9/PcapLibrary.h"

#include "common/Logger.h"
#include "platform/posix/SharedLibrary.h"

#include <mutex>
#include <string>

namespace {

// The library's interface as the adapter expects to find it. The handle-based offline reader is
// not built on Linux, so it is not asked for.
constexpr const char* kRequired[] = {
  "pcap_open_live", "pcap_open_dead", "pcap_open_offline", "pcap_close", "pcap_loop", "pcap_dispatch",
  "pcap_next", "pcap_next_ex", "pcap_breakloop", "pcap_stats", "pcap_setfilter", "pcap_setdirection",
  "pcap_getnonblock", "pcap_setnonblock", "pcap_sendpacket", "pcap_strerror", "pcap_geterr", "pcap_perror",
  "pcap_compile", "pcap_compile_nopcap", "pcap_freecode", "pcap_offline_filter", "pcap_datalink",
  "pcap_list_datalinks", "pcap_set_datalink", "pcap_free_datalinks", "pcap_datalink_name_to_val",
  "pcap_datalink_val_to_name", "pcap_datalink_val_to_description", "pcap_snapshot", "pcap_is_swapped",
  "pcap_major_version", "pcap_minor_version", "pcap_file", "pcap_fileno", "pcap_dump_open", "pcap_dump_file",
  "pcap_dump_ftell", "pcap_dump_flush", "pcap_dump_close", "pcap_dump", "pcap_findalldevs", "pcap_freealldevs",
  "pcap_lib_version",
};

std::mutex s_mutex;
std::string s_soname = "libpcap.so.0.8";
posix::SharedLibrary s_library;
PcapFunctions s_functions;

template <typename T>
void Bind(T& function, const char* name)
{
  function = reinterpret_cast<T>(s_library.symbol(name, nullptr));
}

} // namespace

bool LoadPcapLibrary()
{
  const std::scoped_lock lock(s_mutex);
  if (s_library.loaded())
    return true;
  std::string error;
  if (!s_library.open(s_soname, &error))
  {
    LogError("DEV9: Can't load the packet-capture library: %s", error.c_str());
    return false;
  }
  for (const char* name : kRequired)
  {
    if (!s_library.symbol(name, nullptr))
    {
      LogError("DEV9: %s not found", name);
      s_library = posix::SharedLibrary();
      return false;
    }
  }
  Bind(s_functions.open_live, "pcap_open_live");
  Bind(s_functions.close, "pcap_close");
  Bind(s_functions.next_ex, "pcap_next_ex");
  Bind(s_functions.setfilter, "pcap_setfilter");
  Bind(s_functions.setnonblock, "pcap_setnonblock");
  Bind(s_functions.sendpacket, "pcap_sendpacket");
  Bind(s_functions.geterr, "pcap_geterr");
  Bind(s_functions.compile, "pcap_compile");
  Bind(s_functions.freecode, "pcap_freecode");
  Bind(s_functions.datalink, "pcap_datalink");
  Bind(s_functions.datalink_val_to_name, "pcap_datalink_val_to_name");
  Bind(s_functions.findalldevs, "pcap_findalldevs");
  Bind(s_functions.freealldevs, "pcap_freealldevs");
  return true;
}

const PcapFunctions& Pcap()
{
  return s_functions;
}

void SetPcapLibraryNameForTests(const char* soname)
{
  const std::scoped_lock lock(s_mutex);
  s_soname = soname;
  s_library = posix::SharedLibrary();
}
