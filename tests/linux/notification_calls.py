"""Reports, as the session bus carries them, the calls to the notification server, the server's
answers to Notify and the signals of its interface: one JSON object a line on standard output,
{"call": MEMBER, "arguments": [...]}, {"answer": [...]} and {"signal": MEMBER, "arguments": [...]},
byte arrays written as hexadecimal text. "monitoring" first."""

import json
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


def plain(value):
    """The D-Bus value as JSON can hold it."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(value).hex()
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(item) for item in value]
    if isinstance(value, dbus.Dictionary):
        return {str(key): plain(item) for key, item in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    return int(value)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    notify_calls = set()

    def seen(_, message):
        if isinstance(message, dbus.lowlevel.MethodCallMessage) and message.get_interface() == INTERFACE:
            if message.get_member() == "Notify":
                notify_calls.add((message.get_sender(), message.get_serial()))
            line = {"call": message.get_member(), "arguments": plain(message.get_args_list(byte_arrays=False))}
        elif isinstance(message, dbus.lowlevel.SignalMessage) and message.get_interface() == INTERFACE:
            line = {"signal": message.get_member(), "arguments": plain(message.get_args_list()),
                    "sender": message.get_sender()}
        elif (isinstance(message, dbus.lowlevel.MethodReturnMessage)
              and (message.get_destination(), message.get_reply_serial()) in notify_calls):
            line = {"answer": plain(message.get_args_list())}
        else:
            return
        print(json.dumps(line), flush=True)

    bus.add_message_filter(seen)
    bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                      "BecomeMonitor", "asu", (["interface='%s'" % INTERFACE, "type='method_return'"], 0))
    print("monitoring", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
