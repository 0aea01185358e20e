"""A stand-in CCU for Ostrel's tests, demonstration and benchmark. See README.md."""

from . import samples
from .ccu import Ccu
from .home import Home
from .logic_layer import PROXIED_CALLBACK
from .objects import EVENT, READ, WRITE, Channel, Device, Parameter
from .wire.rpc import Call, Fault, ProtocolError

__all__ = [
    "EVENT",
    "PROXIED_CALLBACK",
    "READ",
    "WRITE",
    "Call",
    "Ccu",
    "Channel",
    "Device",
    "Fault",
    "Home",
    "Parameter",
    "ProtocolError",
    "samples",
]
