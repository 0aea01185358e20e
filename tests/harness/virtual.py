"""Virtual devices, between the program and the stand-in CCU's logic layer."""

import json
from collections.abc import Callable
from concurrent.futures import ThreadPoolExecutor
from typing import Any

from ccusim import Ccu

from .service import Config, Service
from .support import PATIENCE


def channel(kind: str, **master: Any) -> Config:
    return {"Kind": kind, "MasterParamset": master}


def device(address: str, *channels: Config) -> Config:
    return {"Address": address, "HMType": "Test", "Channels": list(channels)}


class Virtual:
    """Configures devices under keys other than their addresses, which must make no difference."""

    def __init__(self, service: Service, ccu: Ccu) -> None:
        self.url = f"http://127.0.0.1:{service.http_port}/RPC3"
        self._service = service
        self._logic = ccu.logic

    def start(self, *devices: Config, register: bool = True) -> None:
        """Starts the program, by default with the file's devices, and has the CCU register.

        Without `register`, the CCU goes on as after its own start: it is the program that must
        remember it.
        """
        if devices:
            self._service.configure(VirtualDevices=_section(devices))
        self._service.start(brisk=True).rest.wait_for("/virtdev")
        if register:
            self._logic.register(self.url)
        for entry in devices:
            self._logic.wait_device(entry["Address"], PATIENCE)

    def configure(self, *devices: Config) -> None:
        """Replaces the devices through the configuration variable."""
        self._service.rest.write("/~vendor/config", {"VirtualDevices": _section(devices)})

    def registered(self) -> list[Config]:
        """The logic layers that the program keeps in its file."""
        return json.loads(self._service.registrations_file.read_text())["LogicLayers"]

    def saved(self) -> dict[str, Config]:
        """The devices in the file, by address."""
        entries = self._service.config["VirtualDevices"]["Devices"].values()
        return {entry["Address"]: entry for entry in entries}

    def events(self, action: Callable[[], object]) -> list[tuple[str, str, Any]]:
        """Returns what the logic layer hears while `action` runs."""
        self._ping()
        action()
        return self._ping()

    def _ping(self) -> list[tuple[str, str, Any]]:
        """Takes the events that are under way, behind which the answer to a ping queues up."""
        self._logic.call("ping", "mark")
        self._logic.calls.wait("event", ..., "CENTRAL", "PONG", timeout=PATIENCE)
        events = [call.params[1:] for call in self._logic.calls.find("event")]
        self._logic.calls.clear()
        return events[:-1]


def at_once(rounds: int, *actions: Callable[[int], object]) -> None:
    """Repeats each action on a thread of its own, with the number of the round."""
    with ThreadPoolExecutor(len(actions)) as pool:
        list(pool.map(lambda action: [action(n) for n in range(rounds)], actions))


def _section(devices: tuple[Config, ...]) -> Config:
    entries = {f"key{n}": entry for n, entry in enumerate(devices)}
    return {"Enable": True, "NextSerialNo": 0, "Devices": entries}
