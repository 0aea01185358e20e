"""The constants and methods through which a script sees the home."""

import time
from collections.abc import Callable, Iterable
from typing import Any

from ..home import Home
from ..objects import (
    Addressable,
    Channel,
    DataPoint,
    Device,
    HomeObject,
    ObjectList,
    Program,
    Variable,
    VariableType,
)
from .values import Time, Value, convert, to_integer, to_text

CONSTANTS: dict[str, Value] = {
    "true": True,
    "false": False,
    "null": None,
    "ID_DEVICES": 3,
    "ID_PROGRAMS": 15,
    "ID_SYSTEM_VARIABLES": 27,
    "ID_ROOMS": 101,
    "ID_FUNCTIONS": 151,
    # An object type includes the bits of its base types.
    "OT_ENUM": 0x3,
    "OT_DEVICE": 0x11,
    "OT_CHANNEL": 0x21,
    "OT_DP": 0x41,
    "OT_VARDP": 0x441,
    "OT_ALARMDP": 0x841,
    "OT_HSSDP": 0x60041,
    "OT_PROGRAM": 0xC0001,
    "ivtBinary": 2,
    "ivtFloat": 4,
    "ivtInteger": 16,
    "ivtString": 20,
    "istGeneric": 0,
    "istBool": 2,
    "istAlarm": 6,
    "istChar8859": 11,
    "istEnum": 29,
}

_OBJECT_TYPES = {
    ObjectList: CONSTANTS["OT_ENUM"],
    Device: CONSTANTS["OT_DEVICE"],
    Channel: CONSTANTS["OT_CHANNEL"],
    DataPoint: CONSTANTS["OT_HSSDP"],
    Variable: CONSTANTS["OT_VARDP"],
    Program: CONSTANTS["OT_PROGRAM"],
}
_VALUE_TYPES = {
    CONSTANTS["ivtBinary"]: bool,
    CONSTANTS["ivtInteger"]: int,
    CONSTANTS["ivtFloat"]: float,
}

# Methods that read a field when called without an argument, and write it when called with one.
_PROPERTIES = {
    "Name": (HomeObject, "name"),
    "Address": (Addressable, "address"),
    "EnumInfo": (ObjectList, "comment"),
    "PrgInfo": (Program, "description"),
    "Active": (Program, "active"),
    "Visible": (Program, "visible"),
    "DPInfo": (Variable, "description"),
    "Operations": (Variable, "operations"),
    "ValueType": (Variable, "value_type"),
    "ValueSubType": (Variable, "value_subtype"),
    "ValueMin": (Variable, "minimum"),
    "ValueMax": (Variable, "maximum"),
    "ValueUnit": (Variable, "unit"),
    "ValueName0": (Variable, "value_name0"),
    "ValueName1": (Variable, "value_name1"),
    "ValueList": (Variable, "value_list"),
}

# The other methods, by the number of their arguments.
_METHODS = {
    0: {
        *("ID", "Type", "EnumIDs", "Channels", "ChnRoom", "ChnFunction", "ProgramExecute"),
        *("ProgramLastExecuteTime", "State", "Value", "Timestamp", "ToString", "ToInteger"),
    },
    1: {"GetObject", "IsTypeOf", "State"},
    2: {"CreateObject", "Replace"},
}


class WrongReceiver(Exception):
    """The method exists, but not for this value."""


class EndlessLoop(Exception):
    """The real ReGaHss would never return from this script."""


def exists(method: str, argument_count: int) -> bool:
    """Tells whether any receiver has such a method."""
    if method in _PROPERTIES:
        return argument_count <= 1
    return method in _METHODS.get(argument_count, ())


def invoke(home: Home, receiver: Value, method: str, arguments: list[Value]) -> Value:
    """Calls a method that `exists`. Raises WrongReceiver or EndlessLoop."""
    if method in _PROPERTIES:
        return _access_property(receiver, method, arguments)
    for group in _GROUPS:
        if (result := group(home, (receiver, method, *arguments))) is not NotImplemented:
            return result
    raise WrongReceiver(method)


def _access_property(receiver: Value, method: str, arguments: list[Value]) -> Value:
    owner, field = _PROPERTIES[method]
    if not isinstance(receiver, owner):
        raise WrongReceiver(method)
    current = getattr(receiver, field)
    if not arguments:
        return current
    setattr(receiver, field, convert(arguments[0], type(current)))
    return True


def _scalar_method(_: Home, call: tuple[Any, ...]) -> Value:
    match call:
        case str(), "Replace", "", _:
            raise EndlessLoop
        case str(text), "Replace", old, new:
            return text.replace(to_text(old), to_text(new))
        case int() | float() | str() | Time() as value, "ToString":
            return to_text(value)
        case int() | float() | str() | Time() as value, "ToInteger":
            return to_integer(value)
    return NotImplemented


def _dom_method(home: Home, call: tuple[Any, ...]) -> Value:
    match call:
        case Home(), "GetObject", key:
            text = to_text(key)
            return home.find(int(text) if text.isdecimal() else text)
        case Home(), "CreateObject", object_type, name:
            for kind in (ObjectList, Variable, Program):
                if _OBJECT_TYPES[kind] == object_type:
                    return home.add(kind(to_text(name)))
            return None
    return NotImplemented


def _object_method(home: Home, call: tuple[Any, ...]) -> Value:
    match call:
        case HomeObject() as entry, "ID":
            return entry.id
        case HomeObject() as entry, "Type":
            return _type_of(entry)
        case HomeObject() as entry, "IsTypeOf", int(base):
            return _type_of(entry) & base == base
        case ObjectList() as holder, "EnumIDs":
            return _ids(holder.members)
        case Device() as device, "Channels":
            return _ids(device.channels)
        case Channel() as channel, "ChnRoom" | "ChnFunction" as method:
            aspects = home.rooms if method == "ChnRoom" else home.functions
            return _ids(aspect for aspect in aspects.members if channel in aspect.members)
        case Program() as program, "ProgramExecute":
            program.runs, program.last_run = program.runs + 1, int(time.time())
            return True
        case Program() as program, "ProgramLastExecuteTime":
            return Time(program.last_run)
    return NotImplemented


def _value_method(home: Home, call: tuple[Any, ...]) -> Value:
    match call:
        case (Variable() as holder) | DataPoint(parameter=holder), "Value" | "State":
            return "" if holder.value is None else holder.value
        case (Variable() as holder) | DataPoint(parameter=holder), "Timestamp":
            return Time(holder.timestamp)
        case Variable() as variable, "State", value:
            home.set_variable(variable, convert(value, _VALUE_TYPES.get(variable.value_type, str)))
            return True
        case DataPoint(channel=channel, parameter=parameter), "State", value:
            home.set_value(channel.address, parameter.key, convert(value, parameter.value_type))
            return True
    return NotImplemented


# Each takes (receiver, method, *arguments) and gives NotImplemented for a call that is not its own.
_GROUPS: tuple[Callable[[Home, tuple[Any, ...]], Value], ...] = (
    _scalar_method,
    _dom_method,
    _object_method,
    _value_method,
)


def _type_of(entry: HomeObject) -> int:
    match entry:
        case Variable() if (entry.value_type, entry.value_subtype) == VariableType.ALARM.value:
            return CONSTANTS["OT_ALARMDP"]
    return _OBJECT_TYPES[type(entry)]


def _ids(entries: Iterable[HomeObject]) -> str:
    return "\t".join(str(entry.id) for entry in entries)
