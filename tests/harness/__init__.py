"""Starts the built program and talks to it as its users do."""

from .mqtt import Message, Mosquitto, Mqtt
from .rest import Reply, Rest
from .service import Service, can_have_own_hosts, user
from .support import (
    PATIENCE,
    ReservedPort,
    ccu_at_this_machine,
    listens,
    private_address,
    read_only,
    until,
)
from .virtual import Virtual, at_once, channel, device
from . import wire

__all__ = [
    "PATIENCE",
    "Message",
    "Mosquitto",
    "Mqtt",
    "Reply",
    "ReservedPort",
    "Rest",
    "Service",
    "Virtual",
    "at_once",
    "can_have_own_hosts",
    "ccu_at_this_machine",
    "channel",
    "device",
    "listens",
    "private_address",
    "read_only",
    "until",
    "user",
    "wire",
]
