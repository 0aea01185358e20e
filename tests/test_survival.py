"""The whole service under load, under abuse, and over a long time."""

import http.client
import os
import re
import resource
import signal
import socket
import threading
import time
import xmlrpc.client
from collections import Counter
from concurrent.futures import ThreadPoolExecutor
from contextlib import ExitStack, closing, suppress
from pathlib import Path

import pytest
from ccusim import Fault, ProtocolError
from harness import PATIENCE, channel, device, until

CONFIG = "/~vendor/config"
LIGHT = "RF00000001/1/STATE"
INTERFACE = "Test-BidCos-RF"
MQTT_CONNECT = b"\x10\x0c\x00\x04MQTT\x04\x02\x00\x3c\x00\x00"
MQTT_ACCEPTED = b"\x20\x02\x00\x00"


def only_for(*presets, reason):
    condition = f"Path(config.getoption('--build-dir')).name not in {presets}"
    return pytest.mark.skipif(condition, reason=reason)


def dial(port):
    return socket.create_connection(("127.0.0.1", port), PATIENCE)


class Load:
    """Repeats each action on a thread of its own. None may fail until `ending` is set."""

    def __init__(self, *actions):
        self.ending = threading.Event()
        self.rounds = Counter()
        self._closed = False
        self._pool = ThreadPoolExecutor(len(actions))
        self._tasks = [self._pool.submit(self._repeat, action) for action in actions]

    def advance(self, *actions):
        """Waits until each of those actions has been repeated a few times more."""
        goals = {action: self.rounds[action] + 10 for action in actions}

        def reached():
            for task in filter(lambda task: task.done(), self._tasks):
                task.result()
            return all(self.rounds[action] >= goal for action, goal in goals.items())

        until(reached, "all actions to advance")

    def close(self):
        self.ending.set()
        self._closed = True
        self._pool.shutdown()

    def _repeat(self, action):
        while not self._closed:
            try:
                action(self.rounds[action])
            except Exception:
                if self.ending.is_set():
                    return
                raise
            self.rounds[action] += 1


def test_everything_at_once_while_the_ccu_hangs_and_restarts(ccu, service, virtual):
    mirror = channel("MQTT_ANALOG_RECEIVER", TOPIC="device/status/COUNT/+/+", PATTERN='"v"')
    switch = channel("MQTT_SWITCH", TOPIC=f"device/set/{LIGHT}", ON_PAYLOAD="true")
    lasting = device("V", mirror, switch, channel("STATIC_DIMMER"))
    virtual.start(lasting)
    rest, outside = service.rest, ccu.home.variables["Outside"]
    rest.wait_for(f"/device/{LIGHT}")
    ccu.wait_registered()
    subscriber = service.mqtt().subscribe("device/status/COUNT/1/N", qos=0)
    commander = service.mqtt()
    callback = xmlrpc.client.ServerProxy(f"http://127.0.0.1:{service.http_port}/RPC2")

    def count(n):
        callback.event(INTERFACE, "COUNT:1", "N", n)

    def read(n):
        rest.fetch(f"/device/{LIGHT}/~pv")
        rest.get("/~query?~path=*/*/1/[A-Z]*")  # Not $MASTER, which asks the CCU.

    def come_and_go(n):
        client = service.mqtt(f"guest{n % 2}", ("tcp", "ws", "tls")[n % 3], clean_session=n % 4 > 0)
        client.subscribe("+/status/#", qos=n % 3).receive()
        leave = client.close if n % 2 else client.vanish
        leave()

    def configure(n):
        virtual.configure(lasting, device(f"W{n % 3}", mirror))
        rest.write("/virtdev/V/3/LEVEL", n % 2)

    def report(n):
        ccu.home.set_value("CUX0000001:1", "TEXT", str(n))
        ccu["BidCos-RF"].announce([ccu.home.device_of("RF00000003")])
        ccu.flush()

    def write(n):
        for path in (f"/device/{LIGHT}", "/virtdev/V/2/STATE"):
            assert rest.try_write(path, True).status in (200, 500)

    def command(n):
        commander.publish(f"sysvar/set/{outside.id}", n)

    def operate(n):
        with suppress(Fault, OSError, ProtocolError):
            ccu.logic.set_value("V:3", "OLD_LEVEL", True)
            ccu.logic.put_master("V:1", {"REGEXP_GROUP": n % 2})
        time.sleep(0.005)

    without_ccu, with_ccu = (count, read, come_and_go, configure), (report, write, command, operate)
    with closing(Load(*without_ccu, *with_ccu)) as load:
        load.advance(*without_ccu, *with_ccu)
        ccu.hang()
        ccu["BidCos-RF"].held.wait("setValue")
        load.advance(*without_ccu)
        ccu.restart()
        ccu.logic.register(virtual.url)
        load.advance(*without_ccu, *with_ccu)

        accepted = load.rounds[count]
        load.ending.set()
        service.stop()
    assert [subscriber.receive().value for _ in range(accepted)] == list(range(accepted))
    assert "V" in virtual.saved()


def test_a_kill_during_a_save_leaves_the_old_or_the_new_configuration(service):
    def folder_state():
        return set(os.listdir(service.folder)), service.config_file.stat().st_mtime_ns

    service.configure(CCU={"InitID": "x" * 500_000}, Logging={"Level": "INFO"}).start().stop()
    files, _ = folder_state()
    for number in range(1, 9):
        rest = service.start(brisk=True).rest
        old = rest.read(CONFIG)["VirtualDevices"]["NextSerialNo"]
        before, deadline = folder_state(), time.monotonic() + PATIENCE
        section = {"Enable": False, "NextSerialNo": number, "Devices": {}}
        rest.write(CONFIG, {"VirtualDevices": section})
        while folder_state() == before:
            assert time.monotonic() < deadline
        time.sleep(0.0005 * (number - 1))  # To meet the save at different stages.
        service.process.kill()
        assert service.wait() == -signal.SIGKILL
        assert service.config["VirtualDevices"]["NextSerialNo"] in (old, number)
    assert len(folder_state()[0] - files) <= 1


@only_for("release", "tsan", reason="UBSan needs a free descriptor to check a virtual call")
def test_without_descriptors_it_serves_whom_it_has_and_recovers(ccu, service, rest):
    def usage():
        return len(os.listdir(f"/proc/{service.process.pid}/fd"))

    client = service.mqtt().subscribe("echo")
    limit = usage() + 20
    resource.prlimit(service.process.pid, resource.RLIMIT_NOFILE, (limit, limit))
    with ExitStack() as crowd:
        for port in [service.http_port, service.mqtt_port, service.binrpc_port] * 30:
            crowd.enter_context(dial(port))
        service.wait_log("too many open files")
        client.publish("echo", "still here")
        assert client.receive().payload == b"still here"

    late = service.mqtt().subscribe("device/status/CUX0000001/1/TEXT")
    until(lambda: rest.try_write("/device/CUX0000001/1/TEXT", "back").status == 200)
    assert late.receive().value == "back"


@only_for("release", reason="a sanitizer keeps freed memory, and is too slow for these amounts")
def test_memory_threads_and_descriptors_level_off(ccu, service):
    service.configure(Logging={"Level": "INFO"}).start(brisk=True).rest.wait_for(f"/device/{LIGHT}")
    ccu.wait_registered()
    process = Path(f"/proc/{service.process.pid}")
    event = {"methodName": "event", "params": [INTERFACE, "RF00000001:1", "STATE", True]}
    hundred_events = xmlrpc.client.dumps(([event] * 100,), "system.multicall")
    interface, remote = ccu["BidCos-RF"], ccu.home.device_of("RF00000003")

    def resources():
        resident = int(re.search(r"VmRSS:\s*(\d+)", (process / "status").read_text())[1])
        return resident, len(os.listdir(process / "task")), len(os.listdir(process / "fd"))

    def live_a_tenth(mark):
        with closing(http.client.HTTPConnection("127.0.0.1", service.http_port)) as callback:
            for _ in range(1000):
                callback.request("POST", "/RPC2", hundred_events)
                assert b"fault" not in callback.getresponse().read()
        for _ in range(500):
            service.rest.fetch("/~vendor")
            with dial(service.mqtt_port) as client:
                client.sendall(MQTT_CONNECT + b"\x82\x06\x00\x01\x00\x01#\x01")
                assert client.recv(4) == MQTT_ACCEPTED
        for number in range(100):
            if number % 2:
                interface.withdraw(remote)
            interface.announce([remote])
        interface.flush()
        ccu.home.set_value("RF00000002:1", "LEVEL", mark)
        service.rest.wait_value("/device/RF00000002/1/LEVEL", mark)

    for tenth in range(10):
        live_a_tenth((tenth + 1) / 10)
        if tenth == 1:
            memory, threads, descriptors = resources()
    until(lambda: resources()[1] <= threads and resources()[2] <= descriptors)
    assert resources()[0] < memory + 2048  # KiB: three bytes for each event would show.
