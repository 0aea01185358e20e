"""Values and operators. The left operand decides the type of an operation."""

import operator
import re
import time
from collections.abc import Callable
from dataclasses import dataclass
from typing import Any

from ..objects import HomeObject

# None (null), a bool, int, float, str, Time or HomeObject, or the Home (dom).
Value = Any

_LEADING_NUMBER = re.compile(r"\s*[-+]?[0-9]+(\.[0-9]*)?")


@dataclass(frozen=True)
class Time:
    seconds: int


def to_text(value: Value) -> str:
    match value:
        case str():
            return value
        case bool():
            return "true" if value else "false"
        case int():
            return str(value)
        case float():
            return f"{value:f}"
        case Time(seconds):
            return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(seconds))
        case HomeObject():
            return value.name
    return "null"


def to_real(value: Value) -> float:
    match value:
        case int() | float():
            return float(value)
        case Time(seconds):
            return float(seconds)
        case str() if number := _LEADING_NUMBER.match(value):
            return float(number[0])
    return 0.0


def to_integer(value: Value) -> int:
    """Cuts off decimals and wraps to 32 bits."""
    try:
        whole = int(value if isinstance(value, int) else to_real(value))
    except (OverflowError, ValueError):
        return 0
    return (whole + 2**31) % 2**32 - 2**31


def convert(value: Value, target: type) -> Value:
    """Converts to bool, int, float or str."""
    conversions = {bool: bool, int: to_integer, float: to_real, str: to_text}
    return conversions[target](value)


def _comparison(compare: Callable[[Any, Any], bool]) -> Callable[[Value, Value], bool]:
    def apply(left: Value, right: Value) -> bool:
        if isinstance(left, int | float | str):
            return compare(left, convert(right, type(left)))
        if isinstance(left, Time):
            return compare(left.seconds, to_integer(right))
        # Null equals nothing, not even null.
        return compare is operator.eq and left is not None and left is right

    return apply


def _arithmetic(calculate: Callable[[Any, Any], Any]) -> Callable[[Value, Value], Value]:
    def apply(left: Value, right: Value) -> Value:
        if isinstance(left, float):
            return calculate(left, to_real(right))
        return to_integer(calculate(to_integer(left), to_integer(right)))

    return apply


def _join(left: Value, right: Value) -> str:
    return to_text(left) + to_text(right)


_equal = _comparison(operator.eq)
_sum = _arithmetic(operator.add)

OPERATORS: dict[str, Callable[[Value, Value], Value]] = {
    "#": _join,
    "+": lambda left, right: _join(left, right) if isinstance(left, str) else _sum(left, right),
    "-": _arithmetic(operator.sub),
    "*": _arithmetic(operator.mul),
    "==": _equal,
    "!=": lambda left, right: not _equal(left, right),
    "<": _comparison(operator.lt),
    "<=": _comparison(operator.le),
    ">": _comparison(operator.gt),
    ">=": _comparison(operator.ge),
    "&&": lambda left, right: bool(left and right),
    "||": lambda left, right: bool(left or right),
}
