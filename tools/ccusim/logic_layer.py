"""ReGaHss as the client of a foreign interface process, such as Ostrel's virtual devices."""

from collections import defaultdict

from .call_log import CallLog
from .home import TIMEOUT, Home
from .objects import Channel, Device
from .process import Peer, RpcProcess, unanswerable
from .wire import server
from .wire.rpc import Call, Value
from .wire.tcp import Connection

PORT = 1999

# What a CCU sends whose logic layer stands behind its web server; the callee must rewrite it.
PROXIED_CALLBACK = "xmlrpc_bin://127.0.0.1:31999"

_INTERFACE = "Ostrel"
_METHODS = ("deleteDevices", "event", "listDevices", "newDevices", "system.listMethods")

Description = dict[str, Value]


class LogicLayer(RpcProcess):
    """The callback port, in XML-RPC and BIN-RPC, and the calls to the interface. Thread-safe.

    Announced devices join the home with their channels, so that scripts see their names. They
    outlast a restart; the registration does not. Outgoing calls raise Fault, ProtocolError or
    OSError.
    """

    def __init__(self, address: str, home: Home) -> None:
        super().__init__(address, PORT)
        self.follow_ups = CallLog()  # The calls answered after newDevices and deleteDevices.
        self._home = home  # Its lock guards the rest.
        self._peer: Peer | None = None
        self._callback = ""
        self._descriptions: dict[str, Description] = {}
        self._paramsets: dict[str, Description] = {}  # MASTER of a device, VALUES of a channel.
        self._values: dict[tuple[str, str], Value] = {}

    def register(self, url: str, callback: str | None = None, interface_id: str = "1007") -> None:
        """Calls `init` at `url`, once. The default callback is xmlrpc_bin://ADDRESS:1999."""
        with self._home.locked():
            self._require_running()
            replaced, self._peer = self._peer, Peer(self, url)
            self._callback = callback or f"xmlrpc_bin://{self.address}:{self.port}"
        if replaced:
            replaced.close()
        self.call("init", self._callback, interface_id)

    def unregister(self) -> None:
        self.call("init", self._callback)

    def call(self, method: str, *params: Value) -> Value:
        """Calls the interface process named in `register`."""
        if not (peer := self._peer):
            raise ConnectionError("the logic layer is not registered")
        return peer.client.call(method, *params)

    def get_value(self, address: str, key: str) -> Value:
        return self.call("getValue", address, key)

    def set_value(self, address: str, key: str, value: Value) -> None:
        self.call("setValue", address, key, value)

    def get_master(self, address: str) -> dict[str, Value]:
        return self.call("getParamset", address, "MASTER")

    def put_master(self, address: str, values: dict[str, Value]) -> None:
        self.call("putParamset", address, "MASTER", values)

    def delete_device(self, address: str) -> None:
        """Asks for the deletion. The device stays known until `deleteDevices` confirms it."""
        self.call("deleteDevice", address, 0)

    @property
    def descriptions(self) -> dict[str, Description]:
        """The announced devices and channels, by address."""
        with self._home.locked():
            return dict(self._descriptions)

    @property
    def paramsets(self) -> dict[str, Description]:
        """By address, the description of a device's MASTER set and of a channel's VALUES set."""
        with self._home.locked():
            return dict(self._paramsets)

    def wait_device(self, address: str, timeout: float = TIMEOUT) -> Description:
        """Returns a device's or channel's description once it is announced and explored."""
        return self._home.wait_until(
            lambda: address in self._paramsets and self._descriptions[address], timeout, address
        )

    def wait_deleted(self, address: str, timeout: float = TIMEOUT) -> None:
        self._home.wait_until(
            lambda: address not in self._descriptions, timeout, f"the deletion of {address}"
        )

    def wait_value(self, address: str, key: str, value: Value, timeout: float = TIMEOUT) -> None:
        """Waits until the latest event for that key carries `value`."""
        self._home.wait_until(
            lambda: self._values.get((address, key)) == value, timeout, f"{address} {key}={value!r}"
        )

    def _serve(self, connection: Connection) -> None:
        server.serve_either(connection, self._answer)

    def _dispatch(self, call: Call) -> Value:
        with self._home.locked():
            match call.method, *call.params:
                case "system.listMethods", *_:
                    return [*_METHODS, "system.multicall"]
                case "listDevices", str():
                    known = self._descriptions.items()
                    return [{"ADDRESS": a, "VERSION": d.get("VERSION", 0)} for a, d in known] or ""
                case "newDevices", str(), list(entries) if all(map(_is_description, entries)):
                    self._add(entries)
                case "deleteDevices", str(), list(addresses):
                    self._delete(addresses)
                case "event", str(), str(address), str(key), value:
                    self._values[address, key] = value
                case _:
                    raise unanswerable(call, _METHODS)
        return ""

    def _add(self, entries: list[Description]) -> None:
        families = defaultdict(list)
        for entry in entries:
            self._descriptions[entry["ADDRESS"]] = entry
            families[entry.get("PARENT") or entry["ADDRESS"]].append(entry)
        for address, family in families.items():
            if address in self._descriptions and address not in self._home:
                self._home.add_devices(_device(self._descriptions[address], family))
            if self._peer:
                self._peer.submit(self._explore, family)

    def _delete(self, addresses: list[str]) -> None:
        for address in addresses:
            if not (entry := self._descriptions.pop(address, None)):
                continue
            for key in self._paramsets.pop(address, {}):
                self._values.pop((address, key), None)
                if entry.get("PARENT") and self._peer:
                    self._peer.submit(self._follow_up, "reportValueUsage", address, key, 0)
            if entry.get("PARENT") or address not in self._home:
                continue
            if self._home.device_of(address).interface == _INTERFACE:
                self._home.delete_device(address)

    def _explore(self, entries: list[Description]) -> None:
        """Reads the parameter sets of one device and its channels."""
        paramsets = {}
        for entry in entries:
            address = entry["ADDRESS"]
            if entry.get("PARENT"):
                self._follow_up("getLinks", address, 0)
            paramset = "VALUES" if entry.get("PARENT") else "MASTER"
            paramsets[address] = self._follow_up("getParamsetDescription", address, paramset)
        with self._home.locked():
            self._paramsets |= {a: p for a, p in paramsets.items() if a in self._descriptions}

    def _follow_up(self, method: str, *params: Value) -> Value:
        result = self.call(method, *params)
        self.follow_ups.record(Call(method, params))
        return result

    def _forget_peers(self) -> None:
        with self._home.locked():
            peer, self._peer = self._peer, None
        if peer:
            peer.close()


def _is_description(entry: Value) -> bool:
    return isinstance(entry, dict) and "ADDRESS" in entry and "TYPE" in entry


def _device(entry: Description, announced: list[Description]) -> Device:
    """Names a new device and its channels as ReGaHss does: by type and address."""
    kind, address = entry["TYPE"], entry["ADDRESS"]
    channels = [
        Channel(f"{kind} {child['ADDRESS']}", child["TYPE"], child["ADDRESS"])
        for child in announced
        if child.get("PARENT") == address
    ]
    return Device(f"{kind} {address}", kind, address, interface=_INTERFACE, channels=channels)
