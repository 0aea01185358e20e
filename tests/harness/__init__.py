"""Starts the built program and talks to it as its users do."""

from .rest import Reply, Rest
from .service import Service, user
from .support import PATIENCE, ReservedPort, private_address, until

__all__ = [
    "PATIENCE",
    "Reply",
    "ReservedPort",
    "Rest",
    "Service",
    "private_address",
    "until",
    "user",
]
