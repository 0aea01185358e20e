"""The program under test, in a scratch folder of its own."""

import json
import os
import re
import shlex
import signal
import subprocess
from pathlib import Path
from typing import Any, Self

from .mqtt import Mqtt
from .rest import Rest
from .support import PATIENCE, ReservedPort, private_address, until

Config = dict[str, Any]

# Runs a command with mounts of its own, which only it sees, as the root of a user namespace.
_OWN_MOUNTS = ["unshare", "--user", "--map-root-user", "--mount"]

_TROUBLE = re.compile(r"Sanitizer|runtime error:|Recovering from panic|Serving of request")


def can_have_own_hosts() -> bool:
    """Whether this machine lets the program see a hosts file of its own, for `Service.spawn`."""
    return subprocess.run([*_OWN_MOUNTS, "true"], capture_output=True).returncode == 0


def user(name: str, password: str, **permission: Any) -> Config:
    """Returns an entry of "Users" for an active user with one permission, by default for all."""
    permissions = {"p": {"Identifier": "p", "Endpoint": 3, "Kind": 7} | permission}
    entry = {"Identifier": name, "Active": True, "Password": password, "Permissions": permissions}
    return {name: entry}


class Service:
    """Has free ports of its own, and a configuration that names them and no reachable CCU."""

    def __init__(self, build_dir: Path, folder: Path) -> None:
        self.folder = folder
        self.config_file = folder / "ostrel.cfg"
        self.registrations_file = folder / "ostrel.registrations.json"  # Of the CCU's logic layers.
        self.interface_list = folder / "InterfacesList.xml"  # In place of a real CCU's.
        self.process: subprocess.Popen[bytes] | None = None
        self._build_dir = build_dir
        self._clients: list[Mqtt] = []
        self._output = folder / "stderr.txt"
        self._ports = [ReservedPort() for _ in range(5)]
        self.http_port, self.https_port, self.mqtt_port, self.mqtts_port, self.binrpc_port = (
            port.number for port in self._ports
        )
        self.rest = Rest(self.http_port)
        self.rest_tls = Rest(self.https_port, ca_file=folder / "cacert.pem")
        self.config_file.write_text("{}")
        self.configure(
            CCU={"Address": private_address(), "InitID": "Test"},
            Host={"Name": "localhost", "Address": "127.0.0.1"},
            Logging={"Level": "DEBUG"},
            HTTP={"Port": self.http_port, "PortTLS": self.https_port},
            MQTT={"Port": self.mqtt_port, "PortTLS": self.mqtts_port},
            BINRPC={"Port": self.binrpc_port},
        )

    @property
    def config(self) -> Config:
        """What the configuration file holds now."""
        return json.loads(self.config_file.read_text())

    @property
    def log(self) -> str:
        """What the latest run has written to standard error."""
        return self._output.read_text(errors="replace") if self._output.exists() else ""

    def configure(self, **sections: Config) -> Self:
        """Sets keys in sections of the configuration file."""
        config = self.config
        for name, keys in sections.items():
            config[name] = (config.get(name) or {}) | keys
        self.config_file.write_text(json.dumps(config))
        return self

    def spawn(
        self, *arguments: str, brisk: bool = False, hosts: str | None = None, **options: Any
    ) -> Self:
        """Starts the program. The brisk one has the short periods of tests/brisk_main.cc.

        With `hosts`, the program looks names up in that text in place of the machine's hosts file,
        which it alone sees so, in a mount namespace of its own. See `can_have_own_hosts`.
        """
        command = [str(self._build_dir / ("ostrel_brisk" if brisk else "ostrel")), *arguments]
        if hosts is not None:
            hosts_file = self.folder / "hosts"
            hosts_file.write_text(hosts)
            own_view = f'mount --bind {shlex.quote(str(hosts_file))} /etc/hosts && exec "$@"'
            command = [*_OWN_MOUNTS, "sh", "-c", own_view, "sh", *command]
        environment = os.environ | {"OSTREL_INTERFACES_LIST": str(self.interface_list)}
        with self._output.open("wb") as output:
            self.process = subprocess.Popen(
                command, cwd=self.folder, env=environment, stderr=output, **options
            )
        return self

    def start(self, *arguments: str, **options: Any) -> Self:
        """Starts the program and waits until it serves all that needs no CCU."""
        self.spawn(*arguments, **options).wait_log("Waiting for ReGaHss")
        return self

    def mqtt(self, client_id: str = "", via: str = "tcp", **options: Any) -> Mqtt:
        """Connects a client over "tcp", "tls", "ws" or "wss". It is closed with the service."""
        ports = {"tcp": self.mqtt_port, "tls": self.mqtts_port}
        ports |= {"ws": self.http_port, "wss": self.https_port}
        client = Mqtt(
            ports[via],
            client_id,
            ca_file=self.folder / "cacert.pem" if via in ("tls", "wss") else None,
            awaited=lambda: self.process.returncode is None,
            transport="websockets" if via in ("ws", "wss") else "tcp",
            **options,
        )
        self._clients.append(client)
        return client

    def wait_log(self, text: str, count: int = 1) -> None:
        def logged() -> bool:
            running = self.process.poll() is None
            found = self.log.count(text) >= count
            assert found or running, f"the program ended without logging {text!r}"
            return found

        until(logged, f"{text!r} in the log")

    def wait(self, timeout: float = PATIENCE) -> int:
        """Waits for the end of the program, which must not have met trouble, and returns its code."""
        code = self.process.wait(timeout)
        assert not _TROUBLE.search(self.log)
        return code

    def stop(self, stop_signal: int = signal.SIGTERM) -> None:
        """Sends a signal, after which the program must end well and in the time that it promises."""
        self.process.send_signal(stop_signal)
        assert self.wait(timeout=10) == 0

    def close(self) -> None:
        """Stops the program if it runs, and shows its log beside a failed test."""
        try:
            if self.process and self.process.returncode is None:
                self.stop()
        finally:
            if self.process:
                self.process.kill()
                self.process.wait()
            for resource in (*self._clients, *self._ports):
                resource.close()
            print(self.log[-20_000:])
