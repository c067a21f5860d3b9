#pragma once

#include <cstdint>
#include <string>

struct DBusConnection;
typedef struct _XDisplay Display;

// Keeps the screen saver off through the desktop's screen-saver service on the session bus
// (org.freedesktop.ScreenSaver): the inhibition is held on a connection of its own, under the cookie
// the service handed out, until End. The process's end closes the connection, which ends it too.
class BusScreensaverInhibition
{
public:
  // False, with the reason, when there is no session bus or no service on it answers.
  bool Begin(std::string* reason);
  // Hands the cookie back and closes the connection; false, with the reason, when the service
  // refused the cookie.
  bool End(std::string* reason);
  bool Active() const { return m_connection != nullptr; }

private:
  DBusConnection* m_connection = nullptr;
  uint32_t m_cookie = 0;
};

// Keeps the screen saver off through the X screen-saver extension's suspension, on a connection of
// its own to the display the process uses ($DISPLAY), until End or the process's end.
class XScreensaverSuspension
{
public:
  // False, with the reason, when there is no display or it lacks the extension.
  bool Begin(std::string* reason);
  void End();
  bool Active() const { return m_display != nullptr; }

private:
  Display* m_display = nullptr;
};
