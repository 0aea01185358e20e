"""A whole CCU on one loopback address."""

from collections.abc import Iterable, Iterator
from contextlib import contextmanager
from typing import Self

from .home import TIMEOUT, Home
from .interface import Interface
from .logic_layer import LogicLayer
from .process import Process
from .rega import Rega
from .samples import sample_home

DEFAULT_INTERFACES = ("BidCos-RF", "HmIP-RF", "CUxD", "VirtualDevices")


class Ccu:
    """ReGaHss, its callback port and the chosen interface processes. Thread-safe.

    It runs inside a `with` block, or from `start` to `stop`. `ccu["BidCos-RF"]` is an interface
    process. The methods act on all processes; each process has the same ones for itself.
    """

    def __init__(
        self,
        address: str,
        home: Home | None = None,
        interfaces: Iterable[str] = DEFAULT_INTERFACES,
    ) -> None:
        """Without a home, it has the sample home."""
        self.address = address
        self.home = home or sample_home()
        self.rega = Rega(address, self.home)
        self.logic = LogicLayer(address, self.home)
        self.interfaces = {name: Interface(name, address, self.home) for name in interfaces}
        # ReGaHss comes last, because clients take its answer as the sign that the CCU is up.
        self._processes: list[Process] = [*self.interfaces.values(), self.logic, self.rega]

    def __enter__(self) -> Self:
        self.start()
        return self

    def __exit__(self, *_: object) -> None:
        self.stop()

    def __getitem__(self, interface: str) -> Interface:
        return self.interfaces[interface]

    @property
    def errors(self) -> list[str]:
        return [f"port {p.port}: {error}" for p in self._processes for error in p.errors]

    @property
    def missed(self) -> list[str]:
        """The callbacks that found no client while one was away."""
        return [f"port {p.port}: {error}" for p in self._processes for error in p.missed]

    @contextmanager
    def client_away(self) -> Iterator[None]:
        """Keeps apart the callbacks that cannot reach a client, while it stops and starts again.

        A CCU meets those at every restart of a client, and goes on. The block should end only once
        the client listens again and `flush` has seen off what was sent to it before.
        """
        for process in self._processes:
            process.client_away = True
        try:
            yield
        finally:
            for process in self._processes:
                process.client_away = False

    def start(self) -> None:
        """Binds all ports, or none and raises OSError."""
        try:
            for process in self._processes:
                process.start()
        except OSError:
            self.stop()
            raise

    def stop(self) -> None:
        """Frees all ports and ends all threads. The home and the recorded calls stay."""
        for process in reversed(self._processes):
            process.stop()

    def restart(self) -> None:
        self.stop()
        self.start()

    def hang(self) -> None:
        for process in self._processes:
            process.hang()

    def resume(self) -> None:
        for process in self._processes:
            process.resume()

    def wait_registered(self, timeout: float = TIMEOUT) -> None:
        for interface in self.interfaces.values():
            interface.wait_registered(timeout)

    def flush(self, timeout: float = TIMEOUT) -> None:
        for interface in self.interfaces.values():
            interface.flush(timeout)
