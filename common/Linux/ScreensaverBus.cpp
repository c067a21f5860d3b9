// The desktop's screen-saver service on the session bus, through libdbus, which the process loads
// when the first inhibition is asked for.
#include "common/Linux/Screensaver.h"

#include "common/Linux/LoadedFunctions.h"

#include <dbus/dbus.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kObject = "/org/freedesktop/ScreenSaver";
constexpr const char* kApplication = "vemux";
constexpr const char* kReason = "Emulation is running";
constexpr int kReplyLimitMs = 5000;

struct LibDBus
{
  LoadedFunctions library{"libdbus-1.so.3"};
  decltype(&dbus_error_init) error_init = nullptr;
  decltype(&dbus_error_free) error_free = nullptr;
  decltype(&dbus_address_escape_value) escape = nullptr;
  decltype(&dbus_free) free = nullptr;
  decltype(&dbus_connection_open_private) open = nullptr;
  decltype(&dbus_bus_register) register_on_bus = nullptr;
  decltype(&dbus_connection_close) close = nullptr;
  decltype(&dbus_connection_unref) unref = nullptr;
  decltype(&dbus_message_new_method_call) new_call = nullptr;
  decltype(&dbus_message_append_args) append = nullptr;
  decltype(&dbus_connection_send_with_reply_and_block) send_and_wait = nullptr;
  decltype(&dbus_message_get_args) get_args = nullptr;
  decltype(&dbus_message_unref) message_unref = nullptr;

  LibDBus()
  {
    library.Find(error_init, "dbus_error_init");
    library.Find(error_free, "dbus_error_free");
    library.Find(escape, "dbus_address_escape_value");
    library.Find(free, "dbus_free");
    library.Find(open, "dbus_connection_open_private");
    library.Find(register_on_bus, "dbus_bus_register");
    library.Find(close, "dbus_connection_close");
    library.Find(unref, "dbus_connection_unref");
    library.Find(new_call, "dbus_message_new_method_call");
    library.Find(append, "dbus_message_append_args");
    library.Find(send_and_wait, "dbus_connection_send_with_reply_and_block");
    library.Find(get_args, "dbus_message_get_args");
    library.Find(message_unref, "dbus_message_unref");
  }

  // The error's message, after which the error is freed.
  std::string Take(DBusError* error) const
  {
    std::string text = error->message ? error->message : error->name ? error->name : "unknown error";
    error_free(error);
    return text;
  }

  void Close(DBusConnection* connection) const
  {
    close(connection);
    unref(connection);
  }

  // Sends the call (null when it could not be made) and waits for the reply; null, with the reason,
  // when none came or the service answered with an error.
  DBusMessage* Call(DBusConnection* connection, DBusMessage* call, std::string* reason) const
  {
    if (!call)
    {
      *reason = "out of memory";
      return nullptr;
    }
    DBusError error;
    error_init(&error);
    DBusMessage* reply = send_and_wait(connection, call, kReplyLimitMs, &error);
    message_unref(call);
    if (!reply)
      *reason = Take(&error);
    return reply;
  }
};

const LibDBus& Library()
{
  static const LibDBus library;
  return library;
}

// The address the session announces, else the user's bus socket; never a bus started for the
// purpose (the library's own fallback would launch one and leave it running).
std::string SessionBusAddress(const LibDBus& dbus)
{
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime)
    return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info;
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
    return {};
  char* escaped = dbus.escape(socket.c_str());
  if (!escaped)
    return {};
  std::string address = std::string("unix:path=") + escaped;
  dbus.free(escaped);
  return address;
}

} // namespace

bool BusScreensaverInhibition::Begin(std::string* reason)
{
  const LibDBus& dbus = Library();
  if (!dbus.library.Problem().empty())
  {
    *reason = dbus.library.Problem();
    return false;
  }
  const std::string address = SessionBusAddress(dbus);
  if (address.empty())
  {
    *reason = "no session bus";
    return false;
  }

  DBusError error;
  dbus.error_init(&error);
  DBusConnection* connection = dbus.open(address.c_str(), &error);
  if (connection && !dbus.register_on_bus(connection, &error))
  {
    dbus.Close(connection);
    connection = nullptr;
  }
  if (!connection)
  {
    *reason = "session bus: " + dbus.Take(&error);
    return false;
  }

  DBusMessage* call = dbus.new_call(kService, kObject, kService, "Inhibit");
  const char* application = kApplication;
  const char* why = kReason;
  if (call && !dbus.append(call, DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &why, DBUS_TYPE_INVALID))
  {
    dbus.message_unref(call);
    call = nullptr;
  }
  DBusMessage* reply = dbus.Call(connection, call, reason);
  dbus_uint32_t cookie = 0;
  const bool inhibited = reply && dbus.get_args(reply, &error, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
  if (reply && !inhibited)
    *reason = dbus.Take(&error);
  if (reply)
    dbus.message_unref(reply);
  if (!inhibited)
  {
    *reason = std::string(kService) + ": " + *reason;
    dbus.Close(connection);
    return false;
  }
  m_connection = connection;
  m_cookie = cookie;
  return true;
}

bool BusScreensaverInhibition::End(std::string* reason)
{
  if (!m_connection)
    return true;
  const LibDBus& dbus = Library();
  DBusMessage* call = dbus.new_call(kService, kObject, kService, "UnInhibit");
  const dbus_uint32_t cookie = m_cookie;
  if (call && !dbus.append(call, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID))
  {
    dbus.message_unref(call);
    call = nullptr;
  }
  DBusMessage* reply = dbus.Call(m_connection, call, reason);
  if (reply)
    dbus.message_unref(reply);
  // Closing the connection ends the inhibition for the services that tie it to their caller.
  dbus.Close(m_connection);
  m_connection = nullptr;
  m_cookie = 0;
  return reply != nullptr;
}
