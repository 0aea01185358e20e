"""Waiting, addresses that no other test uses, and files that Ostrel cannot change."""

import fcntl
import os
import secrets
import socket
import subprocess
import time
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from pathlib import Path
from typing import TypeVar

import pytest
from ccusim import Ccu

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


@contextmanager
def machine_wide_turn(name: str) -> Iterator[None]:
    """Holds the turn `name` for the block, once no other test on this machine holds it.

    The runs of the tests share it, from any clone and whatever their TMPDIR. Its lock file is all
    that a test touches outside its scratch folder.
    """
    path = Path("/tmp") / f"ostrel-tests-{name}.lock"
    # Read-only, so that a file that another user has made serves as well.
    try:
        lock = os.open(path, os.O_RDONLY)
    except FileNotFoundError:
        lock = os.open(path, os.O_RDONLY | os.O_CREAT, 0o444)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield
    finally:
        os.close(lock)


@contextmanager
def ccu_at_this_machine() -> Iterator[Ccu]:
    """A stand-in CCU at 127.0.0.1, where an empty address leads, on the fixed ports of a real one.

    The runs of the tests on this machine take turns for those ports. Anything else that holds one
    fails the test.
    """
    with machine_wide_turn("ccu-at-127.0.0.1"):
        ccu = Ccu("127.0.0.1")
        try:
            ccu.start()
        except OSError as error:
            pytest.fail(f"something other than a run of Ostrel's tests holds a port: {error}")
        try:
            yield ccu
        finally:
            ccu.stop()


class ReservedPort:
    """Keeps a free port from being given away. A server with SO_REUSEADDR can still listen on it."""

    def __init__(self) -> None:
        self._socket = socket.socket()
        self._socket.bind(("", 0))
        self._socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.number: int = self._socket.getsockname()[1]

    def close(self) -> None:
        self._socket.close()


@contextmanager
def read_only(*paths: Path) -> Iterator[None]:
    """Keeps Ostrel from changing the files and folders, also when it runs as root."""
    if os.geteuid() != 0:
        modes = [path.stat().st_mode for path in paths]
        for path in paths:
            path.chmod(0o555 if path.is_dir() else 0o444)
        try:
            yield
        finally:
            for path, mode in zip(paths, modes):
                path.chmod(mode)
        return
    if subprocess.run(["chattr", "+i", *paths], capture_output=True).returncode != 0:
        pytest.skip("this file system cannot keep root from changing a file")
    try:
        yield
    finally:
        subprocess.run(["chattr", "-i", *paths], check=True)
