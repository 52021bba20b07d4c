"""A StatusNotifierWatcher of our own for the desktop tests: owns the watcher's name on the session
bus, takes registrations, and reports each on standard output as "registered SERVICE" and, when the
item's owner leaves the bus, "unregistered SERVICE". It also reports, as a host would see them, the
signals of items and menus: "signal NAME ARGUMENTS...", the menu's property updates as ID:NAME=VALUE.

With --forget N it answers the first N registrations (all of them for -1) as taken but leaves them
out of its list, as a host that loses an item in a race of its own does, and reports "forgot
SERVICE" for each."""

import argparse
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"


def report(*words):
    print(*words, flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus, forget):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.forget = forget
        self.items = {}  # service -> unique name of its owner
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")
        for interface in ("org.kde.StatusNotifierItem", "com.canonical.dbusmenu"):
            bus.add_signal_receiver(self.item_signal, dbus_interface=interface,
                                    member_keyword="member")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if self.forget != 0:
            self.forget -= 1
            report("forgot", service)
            return
        self.items[str(service)] = self.bus.get_name_owner(service) if service[0] != "/" else sender
        report("registered", service)
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": True, "ProtocolVersion": dbus.Int32(0)}

    def item_signal(self, *arguments, member=None):
        if member == "ItemsPropertiesUpdated":
            updated, _ = arguments
            arguments = ["%d:%s=%s" % (entry, name, value)
                         for entry, properties in updated for name, value in properties.items()]
        report("signal", member, *arguments)

    def owner_changed(self, name, old, new):
        for service, owner in list(self.items.items()):
            if not new and owner in (name, old) and name in (service, owner):
                del self.items[service]
                report("unregistered", service)
                self.StatusNotifierItemUnregistered(service)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--forget", type=int, default=0)
    forget = parser.parse_args().forget
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, forget)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    report("watching")
    GLib.MainLoop().run()
    del watcher, name


if __name__ == "__main__":
    sys.exit(main())
