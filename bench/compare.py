"""Measures Ostrel, Mosquitto and nginx in turn on loopback, and prints medians and ratios."""

import argparse
import json
import re
import socket
import statistics
import subprocess
import tempfile
import time
from collections.abc import Callable, Iterator
from contextlib import ExitStack, closing, contextmanager, redirect_stdout
from pathlib import Path

from ccusim import Ccu, samples
from harness import Mosquitto, ReservedPort, Service, listens, private_address, until

Measure = Callable[[], float]

MOSQUITTO_SETTINGS = ("set_tcp_nodelay true", "max_queued_messages 0", "max_inflight_messages 0")
RATE_GOALS = {"qos0": 40, "qos1": 15, "qos2": 20, "fanin": 20, "fanout": 10}
IDLE_CLIENTS = 500
COUNTER = ("GEN0000000", "0", "COUNTER")


class Report:
    def __init__(self, rounds: int) -> None:
        self._rounds = rounds
        print(f"{'':34}{'Ostrel':>12}{'reference':>12}{'ratio':>8}  goal")

    def compare(self, name: str, ours: Measure, theirs: Measure, goal: str) -> None:
        """Takes both measures in turn, so that a change in the machine's load meets both."""
        rounds = [(ours(), theirs()) for _ in range(self._rounds)]
        our, their = map(statistics.median, zip(*rounds))
        print(f"{name:34}{our:12,.1f}{their:12,.1f}{our / their:8.2f}  {goal}", flush=True)

    def state(self, name: str, figure: float, goal: str) -> None:
        print(f"{name:34}{figure:12,.1f}{'':20}  {goal}", flush=True)


@contextmanager
def ostrel(build_dir: Path, folder: Path, channels: int = 0) -> Iterator[Service]:
    """Runs the service against the sample home and that many more channels, all of them known.

    Without further channels it is the program itself. With them it is the brisk one, which differs
    only in its periods and so does not pause between two channels.
    """
    folder = Path(tempfile.mkdtemp(dir=folder))
    with Ccu(private_address()) as ccu:
        meters = samples.add_installation(ccu.home, channels) if channels else []
        service = Service(build_dir, folder)
        interfaces = [name.replace("-", "") for name in ccu.interfaces]
        service.configure(
            CCU={"Address": ccu.address, "Interfaces": interfaces}, Logging={"Level": "INFO"}
        )
        try:
            service.start(brisk=bool(meters))
            ccu.wait_registered()
            for device in filter(lambda device: device.address, ccu.home.devices.members):
                channel = device.channels[-1]
                last = max(parameter.key for parameter in channel.values)
                service.rest.wait_for(f"/device/{channel.address.replace(':', '/')}/{last}")
            yield service
        finally:
            with redirect_stdout(None):
                service.close()


@contextmanager
def nginx(folder: Path, reply: str) -> Iterator[int]:
    """Runs a server that answers every request with `reply`, and yields its port."""
    with closing(ReservedPort()) as port:
        temporary = ("client_body", "proxy", "fastcgi", "uwsgi", "scgi")
        config = folder / "nginx.conf"
        config.write_text(
            f"""
            daemon off; worker_processes auto; pid nginx.pid;
            events {{}}
            http {{
              access_log off; keepalive_requests 1000000000; default_type application/json;
              {" ".join(f"{name}_temp_path {name};" for name in temporary)}
              server {{ listen 127.0.0.1:{port.number} reuseport; return 200 '{reply}'; }}
            }}
            """
        )
        command = ["/usr/sbin/nginx", "-e", "stderr", "-p", folder, "-c", config]
        with subprocess.Popen(command) as process:
            try:
                until(lambda: listens(port.number), "nginx")
                yield port.number
            finally:
                process.terminate()


def output_of(*command: object) -> str:
    return subprocess.check_output(list(map(str, command)), text=True)


def resident_mib(pid: int) -> float:
    return int(re.search(r"VmRSS:\s*(\d+)", Path(f"/proc/{pid}/status").read_text())[1]) / 1024


def request_rate(port: int, path: str) -> float:
    report = output_of("wrk", "-t4", "-c32", "-d2s", f"http://127.0.0.1:{port}{path}")
    assert "Non-2xx" not in report and "Socket errors" not in report, report
    return float(re.search(r"Requests/sec:\s*(\S+)", report)[1])


def query_ms(service: Service, channels: int) -> float:
    start = time.perf_counter()
    reply = service.rest.get("/~query?~path=device/GEN*/*/*")
    elapsed = time.perf_counter() - start
    assert len(reply.json) >= 7 * channels
    return elapsed * 1000


def connect_idle_client(port: int, number: int) -> socket.socket:
    client = socket.create_connection(("127.0.0.1", port))
    client.sendall(b"\x10\x14\x00\x04MQTT\x04\x02\x00\x3c\x00\x08" + b"idle%04d" % number)
    assert client.recv(4) == b"\x20\x02\x00\x00"
    return client


def measure_memory(report: Report, build_dir: Path, folder: Path) -> None:
    with ostrel(build_dir, folder) as service, Mosquitto(folder, *MOSQUITTO_SETTINGS) as mosquitto:
        report.compare(
            "idle memory, MiB",
            lambda: resident_mib(service.process.pid),
            lambda: resident_mib(mosquitto.process.pid),
            "<= 1.6",
        )
        with ExitStack() as clients:
            for number in range(IDLE_CLIENTS):
                clients.enter_context(connect_idle_client(service.mqtt_port, number))
            with_clients = resident_mib(service.process.pid)
        report.state(f"with {IDLE_CLIENTS} idle clients, MiB", with_clients, "<= 40 MiB")


def measure_mqtt(report: Report, build_dir: Path, folder: Path) -> None:
    def load(port: int, scenario: str, key: str) -> Measure:
        return lambda: json.loads(output_of(build_dir / "bench/mqtt_load", port, scenario))[key]

    with ostrel(build_dir, folder, 10) as service, Mosquitto(folder, *MOSQUITTO_SETTINGS) as other:
        for scenario, goal in RATE_GOALS.items():
            ours, theirs = (load(p, scenario, "msgs_per_s") for p in (service.mqtt_port, other.port))
            report.compare(f"{scenario}, messages/s", ours, theirs, f">= {goal}")

        ours, theirs = (load(p, "latency", "p50_us") for p in (service.mqtt_port, other.port))
        report.compare("MQTT latency, us", ours, theirs, "<= 1.4")

        ports = service.http_port, service.mqtt_port
        events = [build_dir / "bench/event_latency", *ports, "Test-BidCos-RF", *COUNTER]
        report.compare(
            "event to subscriber, us",
            lambda: json.loads(output_of(*events))["p50_us"],
            theirs,
            "<= 2.5",
        )


def measure_rest(report: Report, build_dir: Path, folder: Path) -> None:
    path = "/device/HMIP000001/1/ACTUAL_TEMPERATURE/~pv"
    with ostrel(build_dir, folder) as service:
        with nginx(folder, service.rest.get(path).body.decode()) as port:
            report.compare(
                "REST reads/s",
                lambda: request_rate(service.http_port, path),
                lambda: request_rate(port, path),
                ">= 0.6",
            )


def measure_query(report: Report, build_dir: Path, folder: Path) -> None:
    with ostrel(build_dir, folder, 2000) as large, ostrel(build_dir, folder, 200) as small:
        report.compare(
            "query, 2,000 to 200 channels, ms",
            lambda: query_ms(large, 2000),
            lambda: query_ms(small, 200),
            "<= 12",
        )


GROUPS = {
    "memory": measure_memory,
    "mqtt": measure_mqtt,
    "rest": measure_rest,
    "query": measure_query,
}


def main() -> None:
    parser = argparse.ArgumentParser(prog="scripts/bench", description=__doc__)
    parser.add_argument("--build-dir", type=Path, default="build/release")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", nargs="+", choices=GROUPS, default=GROUPS)
    arguments = parser.parse_args()

    report = Report(arguments.rounds)
    with tempfile.TemporaryDirectory() as folder:
        for group in arguments.only:
            GROUPS[group](report, arguments.build_dir.resolve(), Path(folder))


if __name__ == "__main__":
    main()
