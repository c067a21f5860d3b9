#!/usr/bin/python3
"""The desktop's screen-saver service as the screen-saver tests need it: owns
org.freedesktop.ScreenSaver on the session bus, answers Inhibit with cookies counted from 4101 and
UnInhibit of a cookie it handed out, and writes each call to the log file, one line before it
answers. "ready" is written once the name is owned.

Usage: screensaver-service.py LOG
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = 'org.freedesktop.ScreenSaver'


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, '/org/freedesktop/ScreenSaver')
        self.log = log
        self.next_cookie = 4101
        self.held = set()

    def note(self, line):
        self.log.write(line + '\n')
        self.log.flush()

    @dbus.service.method(INTERFACE, in_signature='ss', out_signature='u')
    def Inhibit(self, application, reason):
        cookie = self.next_cookie
        self.next_cookie += 1
        self.held.add(cookie)
        self.note(f'Inhibit {application}: {reason} -> {cookie}')
        return cookie

    @dbus.service.method(INTERFACE, in_signature='u')
    def UnInhibit(self, cookie):
        self.note(f'UnInhibit {cookie}')
        if cookie not in self.held:
            raise dbus.exceptions.DBusException(f'cookie {cookie} is not held', name=INTERFACE + '.Error.NotHeld')
        self.held.remove(cookie)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = open(sys.argv[1], 'a')
    service = ScreenSaver(bus, log)
    # The name is owned while this object lives, which is until the loop ends.
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)  # noqa: F841
    service.note('ready')
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
