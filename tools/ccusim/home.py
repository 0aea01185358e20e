"""The state that all processes of one CCU share."""

import itertools
import threading
import time
from collections import defaultdict
from collections.abc import Callable, Iterable, Iterator
from contextlib import contextmanager
from typing import Any, Protocol, TypeVar

from .objects import (
    Addressable,
    Channel,
    DataPoint,
    Device,
    Event,
    HomeObject,
    ObjectList,
    Program,
    Variable,
    VariableType,
)
from .wire.rpc import Value

TIMEOUT = 30.0  # The default of every wait, in seconds.
BATCH = 100  # The default number of events in one multicall.

T = TypeVar("T")
Object = TypeVar("Object", bound=HomeObject)


class Observer(Protocol):
    """Hears what happens to the devices of one interface. Called under the lock: must not wait."""

    def announce(self, devices: list[Device]) -> None: ...

    def withdraw(self, device: Device) -> None: ...

    def send_events(self, events: Iterable[Event], batch: int) -> None: ...


class Home:
    """Devices, rooms, functions, system variables and programs. Thread-safe.

    A new home holds only the built-in Gateway. Look-ups raise KeyError. Fields of the objects, such
    as a name, may be assigned directly; `locked` makes several steps atomic.
    """

    def __init__(self) -> None:
        self.devices = ObjectList("Devices", id=3)
        self.programs = ObjectList("Programs", id=15)
        self.variables = ObjectList("System variables", id=27)
        self.rooms = ObjectList("Rooms", id=101)
        self.functions = ObjectList("Functions", id=151)
        self.observers: dict[str, Observer] = {}  # By interface name.

        self._lists = (self.devices, self.programs, self.variables, self.rooms, self.functions)
        self._changed = threading.Condition(threading.RLock())
        self._ids = itertools.count(1000)
        self._by_id: dict[int, HomeObject] = {entry.id: entry for entry in self._lists}
        self._by_address: dict[str, tuple[Device, Addressable]] = {}
        self._data_points: dict[str, DataPoint] = {}

        channels = [Channel(f"Gateway:{index}", "GATEWAY") for index in range(3)]
        self.gateway = Device("Gateway", "GATEWAY", interface="", channels=channels)
        self.add_devices(self.gateway)

    @contextmanager
    def locked(self) -> Iterator[None]:
        """Keeps other threads out, and afterwards lets `wait_until` look again. May be nested."""
        with self._changed:
            try:
                yield
            finally:
                self._changed.notify_all()

    def wait_until(self, condition: Callable[[], T], timeout: float = TIMEOUT, what: str = "") -> T:
        """Returns the first true result of `condition`, run under the lock, or raises."""
        with self._changed:
            if result := self._changed.wait_for(condition, timeout):
                return result
        raise TimeoutError(f"waited {timeout} s for {what or 'a change in the home'}")

    def find(self, key: int | str) -> HomeObject | None:
        """Returns the object with that ID or name, if there is one."""
        with self._changed:
            if isinstance(key, int):
                return self._by_id.get(key)
            named = (entry for entry in self._by_id.values() if entry.name == key)
            return self._data_points.get(key) or next(named, None)

    def add(self, entry: Object, to: ObjectList | None = None) -> Object:
        """Gives an object its ID and, if asked, enters it in a list."""
        with self.locked():
            entry.id = next(self._ids)
            self._by_id[entry.id] = entry
            if to:
                to.members.append(entry)
            return entry

    def remove(self, entry: HomeObject) -> None:
        """Removes a room, function, variable or program. For devices, see `delete_device`."""
        with self.locked():
            del self._by_id[entry.id]
            for holder in (*self._lists, *self.rooms.members, *self.functions.members):
                if entry in holder.members:
                    holder.members.remove(entry)

    # Devices

    def at(self, address: str) -> Addressable:
        """Returns the device or channel with that address."""
        with self._changed:
            return self._by_address[address][1]

    def device_of(self, address: str) -> Device:
        """Returns the device that has that address, or has a channel with it."""
        with self._changed:
            return self._by_address[address][0]

    def __contains__(self, address: str) -> bool:
        return address in self._by_address

    def add_devices(self, *devices: Device) -> None:
        """Adds devices; each interface announces its share of them in one call."""
        with self.locked():
            if taken := [d.address for d in devices if d.address and d.address in self]:
                raise ValueError(f"addresses already in use: {taken}")
            by_interface = defaultdict(list)
            for device in devices:
                self._enter(device)
                by_interface[device.interface].append(device)
            for interface, added in by_interface.items():
                if observer := self.observers.get(interface):
                    observer.announce(added)

    def delete_device(self, address: str) -> None:
        """Deletes a device with its channels; its interface tells the clients."""
        with self.locked():
            device = self.device_of(address)
            for point in _data_points_of(device):
                del self._by_id[self._data_points.pop(point.name).id]
            for part in (device, *device.channels):
                self._by_address.pop(part.address, None)
                self.remove(part)
            if observer := self.observers.get(device.interface):
                observer.withdraw(device)

    def value(self, address: str, key: str, paramset: str = "VALUES") -> Value:
        return self.at(address).parameter(key, paramset).value

    def set_value(self, address: str, key: str, value: Value) -> None:
        """Changes a value as its device would, which raises an event."""
        self.set_values([(address, key, value)])

    def set_values(self, events: Iterable[tuple[str, str, Value]], batch: int = BATCH) -> None:
        """Changes all values, in order, or none; the events travel in multicalls of `batch`."""
        by_interface = defaultdict(list)
        now = int(time.time())
        with self.locked():
            changes = [(self.at(e.address).parameter(e.key), e) for e in map(Event._make, events)]
            for parameter, event in changes:
                parameter.value, parameter.timestamp = event.value, now
                by_interface[self.device_of(event.address).interface].append(event)
            for interface, raised in by_interface.items():
                if observer := self.observers.get(interface):
                    observer.send_events(raised, batch)

    def _enter(self, device: Device) -> None:
        self.add(device, to=self.devices)
        for channel in device.channels:
            self.add(channel)
        for part in (*device.channels, device):  # The Gateway shares "" with its channels.
            self._by_address[part.address] = (device, part)
        for point in _data_points_of(device):
            self._data_points[point.name] = self.add(point)

    # What only ReGaHss knows

    def add_room(self, name: str, *addresses: str, comment: str = "") -> ObjectList:
        """Adds a room that holds the channels with those addresses."""
        return self.add(ObjectList(name, comment, list(map(self.at, addresses))), self.rooms)

    def add_function(self, name: str, *addresses: str, comment: str = "") -> ObjectList:
        """Adds a function that holds the channels with those addresses."""
        return self.add(ObjectList(name, comment, list(map(self.at, addresses))), self.functions)

    def add_program(self, name: str, **fields: Any) -> Program:
        return self.add(Program(name, **fields), self.programs)

    def add_variable(self, name: str, kind: str, value: Value = None, **fields: Any) -> Variable:
        """Adds a BOOL, ALARM, ENUM, FLOAT or STRING variable; without a value, never written."""
        value_type, value_subtype = VariableType[kind].value
        variable = Variable(name, value_type=value_type, value_subtype=value_subtype, **fields)
        if value is not None:
            self.set_variable(variable, value)
        return self.add(variable, self.variables)

    def set_variable(self, variable: Variable | str, value: Value) -> None:
        """Writes a variable, given as such or by name, and its time stamp."""
        with self.locked():
            target = self.variables[variable] if isinstance(variable, str) else variable
            target.value, target.timestamp = value, int(time.time())


def _data_points_of(device: Device) -> Iterator[DataPoint]:
    for channel in device.channels:
        for parameter in channel.values:
            name = f"{device.interface}.{channel.address}.{parameter.key}"
            yield DataPoint(name, channel, parameter)
