"""What XML-RPC and BIN-RPC have in common."""

from typing import Any, NamedTuple

CHARSET = "iso-8859-1"

# A bool, int, float or str, a list of values or a dict of values. The empty value is "".
Value = Any


class Call(NamedTuple):
    """One remote call."""

    method: str
    params: tuple[Value, ...] = ()


class ProtocolError(Exception):
    """The peer sent something that a CCU does not understand."""


class Fault(Exception):
    """The callee refused a call."""

    def __init__(self, code: int, message: str) -> None:
        super().__init__(code, message)
        self.code = code
        self.message = message

    def to_value(self) -> Value:
        return {"faultCode": self.code, "faultString": self.message}

    @classmethod
    def from_value(cls, value: Value) -> "Fault":
        match value:
            case {"faultCode": int(code), "faultString": str(message)}:
                return cls(code, message)
        raise ProtocolError(f"malformed fault: {value!r}")
