"""BIN-RPC, the CCU's binary form of XML-RPC. Decoders raise ProtocolError."""

import math
import struct
from enum import IntEnum
from typing import BinaryIO

from .rpc import CHARSET, Call, Fault, ProtocolError, Value

MARKER = b"Bin"

_HEADER = struct.Struct(">3sBI")
_MANTISSA_BITS = 30


class _Kind(IntEnum):
    CALL = 0x00
    REPLY = 0x01
    FAULT = 0xFF


class _Tag(IntEnum):
    INTEGER = 1
    BOOLEAN = 2
    STRING = 3
    DOUBLE = 4
    ARRAY = 0x100
    STRUCT = 0x101


def encode_call(call: Call) -> bytes:
    return _message(_Kind.CALL, _write_text(call.method) + _write_items(call.params))


def encode_reply(reply: Value | Fault) -> bytes:
    if isinstance(reply, Fault):
        return _message(_Kind.FAULT, _write(reply.to_value()))
    return _message(_Kind.REPLY, _write(reply))


def read_call(stream: BinaryIO) -> Call:
    body = _Body(stream, _Kind.CALL)
    call = Call(body.text(), tuple(body.items()))
    body.finish()
    return call


def read_reply(stream: BinaryIO) -> Value:
    """Returns the reply's value or raises its Fault."""
    body = _Body(stream, _Kind.REPLY, _Kind.FAULT)
    value = body.value()
    body.finish()
    if body.kind == _Kind.FAULT:
        raise Fault.from_value(value)
    return value


def _message(kind: _Kind, body: bytes) -> bytes:
    return _HEADER.pack(MARKER, kind, len(body)) + body


def _write_text(text: str) -> bytes:
    return struct.pack(">I", len(text)) + text.encode(CHARSET)


def _write_items(items: list[Value] | tuple[Value, ...]) -> bytes:
    return struct.pack(">I", len(items)) + b"".join(map(_write, items))


def _write(value: Value) -> bytes:
    match value:
        case str():
            return struct.pack(">I", _Tag.STRING) + _write_text(value)
        case bool():
            return struct.pack(">I?", _Tag.BOOLEAN, value)
        case int():
            return struct.pack(">Ii", _Tag.INTEGER, value)
        case float():
            fraction, exponent = math.frexp(value)
            mantissa = math.floor(math.ldexp(fraction, _MANTISSA_BITS))
            return struct.pack(">Iii", _Tag.DOUBLE, mantissa, exponent)
        case list() | tuple():
            return struct.pack(">I", _Tag.ARRAY) + _write_items(value)
        case dict():
            members = (_write_text(name) + _write(member) for name, member in value.items())
            return struct.pack(">II", _Tag.STRUCT, len(value)) + b"".join(members)
    raise TypeError(f"not an RPC value: {value!r}")


class _Body:
    """Reads one message, whose content must fill exactly the size that its header states."""

    def __init__(self, stream: BinaryIO, *kinds: _Kind) -> None:
        self._stream = stream
        self._left = _HEADER.size
        marker, self.kind, self._left = _HEADER.unpack(self._take(_HEADER.size))
        if marker != MARKER or self.kind not in kinds:
            raise ProtocolError(f"unexpected header: {marker!r}, type {self.kind:#x}")

    def finish(self) -> None:
        if self._left:
            raise ProtocolError("message is shorter than its header states")

    def text(self) -> str:
        return self._take(self._number()).decode(CHARSET)

    def items(self) -> list[Value]:
        return [self.value() for _ in range(self._number())]

    def value(self) -> Value:
        match tag := self._number():
            case _Tag.INTEGER:
                return self._number(signed=True)
            case _Tag.BOOLEAN:
                return self._take(1) != b"\0"
            case _Tag.STRING:
                return self.text()
            case _Tag.DOUBLE:
                return self._double()
            case _Tag.ARRAY:
                return self.items()
            case _Tag.STRUCT:
                return {self.text(): self.value() for _ in range(self._number())}
        raise ProtocolError(f"unknown value tag {tag:#x}")

    def _double(self) -> float:
        mantissa, exponent = self._number(signed=True), self._number(signed=True)
        try:
            return math.ldexp(mantissa, exponent - _MANTISSA_BITS)
        except OverflowError as error:
            raise ProtocolError(f"exponent {exponent} is out of range") from error

    def _number(self, signed: bool = False) -> int:
        return int.from_bytes(self._take(4), "big", signed=signed)

    def _take(self, size: int) -> bytes:
        if size > self._left:
            raise ProtocolError("message is longer than its header states")
        self._left -= size
        data = self._stream.read(size)
        if len(data) < size:
            raise ProtocolError("message is cut off")
        return data
