"""Waiting, and addresses that no other test uses."""

import secrets
import socket
import time
from collections.abc import Callable
from typing import TypeVar

PATIENCE = 30.0  # Seconds that a test waits for what must happen. Only a failing one waits so long.

T = TypeVar("T")


def until(condition: Callable[[], T], what: str = "a condition", timeout: float = PATIENCE) -> T:
    """Polls `condition` and returns its first true result."""
    deadline = time.monotonic() + timeout
    while not (result := condition()):
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(0.02)
    return result


def listens(port: int) -> bool:
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def private_address() -> str:
    """Returns a random loopback address, for a peer whose ports are fixed."""
    return "127." + ".".join(str(1 + secrets.randbelow(254)) for _ in range(3))


class ReservedPort:
    """Keeps a free port from being given away. A server with SO_REUSEADDR can still listen on it."""

    def __init__(self) -> None:
        self._socket = socket.socket()
        self._socket.bind(("", 0))
        self._socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.number: int = self._socket.getsockname()[1]

    def close(self) -> None:
        self._socket.close()
