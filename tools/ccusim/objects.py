"""The things that a home consists of: plain records, guarded by the lock of their Home."""

from collections.abc import Iterable
from dataclasses import KW_ONLY, dataclass, field
from enum import Enum
from typing import Any, NamedTuple

from .wire.rpc import Value

READ, WRITE, EVENT = 1, 2, 4

# For each parameter type: the Python type of its values, and its default minimum and maximum.
_PARAMETER_TYPES = {
    "ACTION": (bool, False, True),
    "BOOL": (bool, False, True),
    "ENUM": (int, 0, 255),
    "INTEGER": (int, 0, 255),
    "FLOAT": (float, 0.0, 1.0),
    "STRING": (str, "", ""),
}


class Event(NamedTuple):
    """A value as a device reports it."""

    address: str
    key: str
    value: Value


@dataclass(eq=False)
class HomeObject:
    """Anything that ReGaHss knows by name and ID. The Home assigns the ID."""

    name: str
    id: int = field(default=0, kw_only=True)


@dataclass(eq=False)
class ObjectList(HomeObject):
    """One of the home's five lists, or a room or function with its channels."""

    comment: str = ""
    members: list[Any] = field(default_factory=list, repr=False)

    def __getitem__(self, name: str) -> Any:
        """Returns the first member of that name, or raises KeyError."""
        for member in list(self.members):
            if member.name == name:
                return member
        raise KeyError(name)


@dataclass(eq=False)
class Parameter:
    """One entry of a parameter set. `extra` adds keys to its description, `omit` drops some."""

    key: str
    type: str
    value: Value = None  # Default: the zero of its type.
    _: KW_ONLY
    operations: int = READ | WRITE | EVENT
    extra: dict[str, Value] = field(default_factory=dict)
    omit: tuple[str, ...] = ()
    timestamp: int = 0  # Of the last event.

    def __post_init__(self) -> None:
        if self.value is None:
            self.value = self.value_type()

    @property
    def value_type(self) -> Any:
        return _PARAMETER_TYPES[self.type][0]

    def description(self, tab_order: int) -> dict[str, Value]:
        _, minimum, maximum = _PARAMETER_TYPES[self.type]
        description = {
            "DEFAULT": minimum,
            "FLAGS": 1,
            "ID": self.key,
            "MAX": maximum,
            "MIN": minimum,
            "OPERATIONS": self.operations,
            "TAB_ORDER": tab_order,
            "TYPE": self.type,
            "UNIT": "",
        }
        return _without(description | self.extra, self.omit)


@dataclass(eq=False)
class Addressable(HomeObject):
    """A device or a channel. `extra` adds keys to its description, `omit` drops some."""

    type: str
    address: str = ""
    _: KW_ONLY
    master: list[Parameter] = field(default_factory=list, repr=False)
    extra: dict[str, Value] = field(default_factory=dict, repr=False)
    omit: tuple[str, ...] = field(default=(), repr=False)

    def paramsets(self) -> dict[str, list[Parameter]]:
        return {"MASTER": self.master}

    def parameter(self, key: str, paramset: str = "VALUES") -> Parameter:
        """Raises KeyError if there is no such parameter."""
        for parameter in self.paramsets()[paramset]:
            if parameter.key == key:
                return parameter
        raise KeyError(key)

    def _describe(self, **specific: Value) -> dict[str, Value]:
        common = {
            "TYPE": self.type,
            "ADDRESS": self.address,
            "PARAMSETS": list(self.paramsets()),
            "FLAGS": 1,
            "VERSION": 1,
        }
        return _without(common | specific | self.extra, self.omit)


@dataclass(eq=False, kw_only=True)
class Channel(Addressable):
    """A channel; its device gives it its address."""

    values: list[Parameter] = field(default_factory=list, repr=False)

    def paramsets(self) -> dict[str, list[Parameter]]:
        return {"MASTER": self.master, "VALUES": self.values}

    def description(self, device: "Device", index: int) -> dict[str, Value]:
        return self._describe(
            PARENT=device.address,
            PARENT_TYPE=device.type,
            INDEX=index,
            AES_ACTIVE=0,
            DIRECTION=0,
            LINK_SOURCE_ROLES="",
            LINK_TARGET_ROLES="",
        )


@dataclass(eq=False, kw_only=True)
class Device(Addressable):
    """A device of the named interface process, with channels numbered from 0."""

    interface: str = "BidCos-RF"
    channels: list[Channel] = field(default_factory=list, repr=False)

    def __post_init__(self) -> None:
        if self.address:
            for index, channel in enumerate(self.channels):
                channel.address = channel.address or f"{self.address}:{index}"

    def descriptions(self) -> list[dict[str, Value]]:
        """Returns the device's description, followed by those of its channels."""
        own = self._describe(
            PARENT="",
            CHILDREN=[channel.address for channel in self.channels],
            FIRMWARE="1.0",
            RF_ADDRESS=self.id,
            ROAMING=0,
            RX_MODE=1,
        )
        return [own, *(channel.description(self, i) for i, channel in enumerate(self.channels))]


@dataclass(eq=False)
class DataPoint(HomeObject):
    """How ReGaHss sees a channel's value. Its name is INTERFACE.ADDRESS.KEY."""

    channel: Channel
    parameter: Parameter


class VariableType(Enum):
    """The five types of system variable, as ReGaHss's value type and subtype."""

    BOOL = (2, 2)
    ALARM = (2, 6)
    ENUM = (16, 29)
    FLOAT = (4, 0)
    STRING = (20, 11)


@dataclass(eq=False, kw_only=True)
class Variable(HomeObject):
    """A system variable. Until it is written, it has no value and the time stamp 0."""

    value_type: int = 0
    value_subtype: int = 0
    value: Value = None
    timestamp: int = 0
    description: str = ""
    unit: str = ""
    operations: int = READ | WRITE | EVENT
    minimum: float = 0.0
    maximum: float = 65000.0
    value_name0: str = ""
    value_name1: str = ""
    value_list: str = ""  # The names of an ENUM's values, separated by ";".


@dataclass(eq=False, kw_only=True)
class Program(HomeObject):
    """A program, which does nothing but count its runs."""

    description: str = ""
    active: bool = True
    visible: bool = True
    runs: int = 0
    last_run: int = 0


def _without(description: dict[str, Value], keys: Iterable[str]) -> dict[str, Value]:
    return {key: value for key, value in description.items() if key not in keys}
