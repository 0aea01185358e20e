"""The interface processes, which own the devices and call their clients back."""

from collections.abc import Iterable
from concurrent.futures import CancelledError
from contextlib import suppress
from typing import NamedTuple

from .device_methods import METHODS, DeviceMethods
from .home import BATCH, TIMEOUT, Home
from .objects import Device, Event
from .process import Peer, RpcProcess
from .wire import server
from .wire.rpc import Call, Fault, Value
from .wire.tcp import Connection


class Traits(NamedTuple):
    port: int
    path: str | None = None
    binary: bool = False
    announces_at_init: bool = True


INTERFACES = {
    "BidCos-Wired": Traits(2000),
    "BidCos-RF": Traits(2001),
    "System": Traits(2002),
    "HmIP-RF": Traits(2010),
    "VirtualDevices": Traits(9292, path="/groups"),
    "CUxD": Traits(8701, binary=True, announces_at_init=False),
    "HausBusDe": Traits(8766),
}


class Registration(Peer):
    """A client that has called `init`."""

    def __init__(self, process: RpcProcess, url: str, interface_id: str) -> None:
        super().__init__(process, url)
        self.interface_id = interface_id
        self.ready = False  # It has answered the calls that follow `init`.
        self.events_accepted = 0

    def call(self, method: str, *params: Value) -> Value:
        """Calls the client with its interface ID as the first parameter."""
        return self.client.call(method, self.interface_id, *params)

    def deliver(self, events: list[Event]) -> None:
        calls = [{"methodName": "event", "params": [self.interface_id, *e]} for e in events]
        self.client.call("system.multicall", calls)
        self.events_accepted += len(events)


class Interface(RpcProcess):
    """One of INTERFACES. Thread-safe.

    Callbacks are queued and reach each client in order; one that fails is reported in `errors`
    and not repeated.
    """

    def __init__(self, name: str, address: str, home: Home) -> None:
        self._traits = INTERFACES[name]
        super().__init__(address, self._traits.port)
        self.name = name
        self._home = home
        self._devices = DeviceMethods(home, name)
        self._registrations: dict[str, Registration] = {}  # By URL; guarded by the home's lock.
        home.observers[name] = self

    @property
    def registrations(self) -> list[Registration]:
        with self._home.locked():
            return list(self._registrations.values())

    def wait_registered(self, timeout: float = TIMEOUT) -> Registration:
        """Waits for a client that has registered and accepted the device list."""
        return self._home.wait_until(
            lambda: next((r for r in self._registrations.values() if r.ready), None),
            timeout,
            f"a registration at {self.name}",
        )

    def wait_unregistered(self, timeout: float = TIMEOUT) -> None:
        self._home.wait_until(
            lambda: not self._registrations, timeout, f"de-registration at {self.name}"
        )

    def send_events(self, events: Iterable[tuple[str, str, Value]], batch: int = BATCH) -> None:
        """Sends events in multicalls of `batch`, whether or not the home has such values."""
        pending = list(events)
        with self._home.locked():
            for registration in self._registrations.values():
                for first in range(0, len(pending), batch):
                    registration.submit(registration.deliver, pending[first : first + batch])

    def call_back(self, method: str, *params: Value) -> None:
        """Sends any callback, such as updateDevice; the interface ID is put in front."""
        with self._home.locked():
            for registration in self._registrations.values():
                registration.submit(registration.call, method, *params)

    def flush(self, timeout: float = TIMEOUT) -> None:
        """Waits until every callback queued so far has been answered, has failed or is dropped."""
        with self._home.locked():
            marks = [r.submit(lambda: None) for r in self._registrations.values()]
        for mark in marks:
            with suppress(CancelledError):
                mark.result(timeout)

    def announce(self, devices: list[Device]) -> None:
        """Sends newDevices for these devices, whether or not the home has them."""
        self.call_back("newDevices", [entry for d in devices for entry in d.descriptions()])

    def withdraw(self, device: Device) -> None:
        """Sends deleteDevices for this device, without changing the home."""
        self.call_back("deleteDevices", [part.address for part in (device, *device.channels)])

    def _serve(self, connection: Connection) -> None:
        if self._traits.binary:
            server.serve_binrpc(connection, self._answer)
        else:
            server.serve_xmlrpc(connection, self._answer, self._traits.path)

    def _dispatch(self, call: Call) -> Value:
        match call.method, *call.params:
            case ("init", str(url)) | ("init", str(url), ""):
                self._unregister(url)
            case "init", str(url), str(interface_id):
                self._register(url, interface_id)
            case "ping", str(caller):
                self.send_events([("CENTRAL", "PONG", caller)])
                return [True]
            case "system.listMethods", *_:
                return [*METHODS, "init", "ping", "system.listMethods", "system.multicall"]
            case _:
                return self._devices.dispatch(call)
        return ""

    def _register(self, url: str, interface_id: str) -> None:
        try:
            registration = Registration(self, url, interface_id)
        except ValueError as error:
            raise Fault(-1, f"init: {error}") from error
        with self._home.locked():
            self._require_running()
            replaced = self._registrations.get(url)
            self._registrations[url] = registration
            probe = registration.submit(registration.call, "system.listMethods")
            registration.submit(self._synchronise, registration)
        if replaced:
            replaced.close()
        with suppress(CancelledError):
            probe.result()  # The client must serve callbacks while it waits for our answer.

    def _synchronise(self, registration: Registration) -> None:
        if self._traits.announces_at_init:
            known = {entry["ADDRESS"] for entry in registration.call("listDevices")}
            own = self._devices.descriptions()
            if obsolete := known - {entry.get("ADDRESS") for entry in own}:
                registration.call("deleteDevices", sorted(obsolete))
            if missing := [entry for entry in own if entry.get("ADDRESS") not in known]:
                registration.call("newDevices", missing)
        with self._home.locked():
            registration.ready = True

    def _unregister(self, url: str) -> None:
        with self._home.locked():
            registration = self._registrations.pop(url, None)
        if registration:
            registration.close()

    def _forget_peers(self) -> None:
        for registration in self.registrations:
            self._unregister(registration.url)
