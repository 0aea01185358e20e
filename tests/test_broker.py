"""The broker as independent clients see it."""

import asyncio
import functools
import itertools
import operator
import os
import re
import signal
import subprocess
import threading
import time
from pathlib import Path

import paho.mqtt.client as paho
import pytest
import websockets
from harness import PATIENCE, Message, until, user, wire

CONFIG = "/~vendor/config"


@pytest.mark.parametrize("via", ["tcp", "tls", "ws", "wss"])
@pytest.mark.parametrize("protocol", [paho.MQTTv31, paho.MQTTv311])
def test_paho(service, via, protocol):
    service.configure(Users=user("ann", "pw") | user("web", "pw", Endpoint=1)).start()

    def connect(name, **options):
        return service.mqtt(name, via, protocol=protocol, **{"login": ("ann", "pw")} | options)

    for login in (None, ("ann", "no"), ("web", "pw")):
        with pytest.raises(ConnectionRefusedError, match="4"):
            connect("refused", login=login)

    sender = connect("sender", will=Message("will", b"gone", 1, False))
    sender.publish("kept", "old", qos=1, retain=True)
    sender.publish("barrier")
    receiver = connect("receiver").subscribe("#")
    assert receiver.receive() == Message("kept", b"old", 1, True)

    for qos, payload in itertools.product((0, 1, 2), (b"", b"x" * 100_000)):
        sender.publish("a/b", payload, qos)
        assert receiver.receive() == Message("a/b", payload, qos, False)

    sender.vanish()
    assert receiver.receive() == Message("will", b"gone", 1, False)


def test_a_write_that_takes_a_login_away_closes_its_connections_and_no_other(service):
    rest = service.start().rest
    vias = ("tcp", "tls", "ws", "wss")
    unchecked = [service.mqtt(f"early-{via}", via, login=("ann", "pw")) for via in vias]
    unchecked += [service.mqtt(f"anonymous-{via}", via) for via in vias]

    def entry(name, **fields):
        return {name: {"Identifier": name, "Active": True, "Password": "pw"} | fields}

    names = ("ann", "gone", "idle", "moved")
    rest.write(CONFIG, {"Users": functools.reduce(operator.or_, map(entry, names))})
    for client in unchecked:
        client.wait_end()
    with pytest.raises(ConnectionRefusedError, match="4"):
        service.mqtt("anonymous")

    clients = {
        (name, via): service.mqtt(f"{name}-{via}", via, login=(name, "pw"))
        for name, via in itertools.product(names, vias)
    }
    rest = rest.login("ann", "pw")
    users = rest.read(CONFIG)["Users"]
    del users["gone"]
    users["idle"]["Active"] = False
    users["moved"] |= entry("moved", Password="new")["moved"]
    rest.write(CONFIG, {"Users": users})

    reasons = {
        "early": "it was accepted while no user was configured",
        "anonymous": "it was accepted while no user was configured",
        "gone": "user gone has been removed",
        "idle": "user idle is inactive",
        "moved": "the password of user moved has been changed",
    }
    for (name, via), client in clients.items():
        if name != "ann":
            client.wait_end()
    for name, via in itertools.product(reasons, vias):
        line = rf"\|INFO   \|mqtt +\|\(\d+/{name}-{via}\) Closing connection, as its login is refused now: "
        assert len(re.findall(line + re.escape(reasons[name]) + "$", service.log, re.M)) == 1
    watcher = clients["ann", "tcp"].subscribe("t")
    for via in vias:
        clients["ann", via].publish("t", via)
        assert watcher.receive() == Message("t", via.encode(), 2, False)
    assert service.mqtt("moved", login=("moved", "new"))
    closings = [line for line in service.log.splitlines() if "Closing connection, as" in line]
    assert len(closings) == 20 and not any("pw" in line or "new" in line for line in closings)


@pytest.mark.parametrize("tls", [False, True])
@pytest.mark.parametrize("version", ["mqttv31", "mqttv311"])
def test_mosquitto_clients(service, tls, version):
    service.configure(Users=user("ann", "pw")).start()
    watcher = service.mqtt(via="tls" if tls else "tcp", login=("ann", "pw")).subscribe("#")
    options = ["-V", version, "-u", "ann", "-P", "pw", "-h", "localhost", "-t", "t"]
    options += ["-p", str(service.mqtts_port if tls else service.mqtt_port)]
    options += ["--cafile", service.folder / "cacert.pem"] if tls else []

    def run(*command):
        return subprocess.check_output([*command, *options], timeout=PATIENCE, text=True)

    for qos in "012":
        run("mosquitto_pub", "-q", qos, "-r", "-m", f"with {qos}")
        assert watcher.receive() == Message("t", f"with {qos}".encode(), int(qos), False)
        assert run("mosquitto_sub", "-q", "2", "-C", "1", "-F", "%q %r %p") == f"{qos} 1 with {qos}\n"


def test_a_session_resumes_with_its_subscriptions(service):
    service.start()
    with service.mqtt("keeper", clean_session=False) as first:
        assert not first.session_present
        first.subscribe("news", 1)
    second = service.mqtt("keeper", clean_session=False)
    assert second.session_present
    service.mqtt().publish("news", "again")
    assert second.receive() == Message("news", b"again", 1, False)


@pytest.mark.parametrize("any_free_port", [False, True])
def test_web_socket_messages_are_a_stream_that_ends_at_shut_down(service, any_free_port):
    """With port 0 the broker chooses its port, and the relay must find it there."""
    if any_free_port:
        service.configure(MQTT={"Port": 0})
    service.configure(Logging={"Level": "TRACE"}).start()
    service.wait_log("Listening for MQTT connections")
    connect = b"\x10\x0d\x00\x04MQTT\x04\x02\x00\x3c\x00\x01a"

    async def talk():
        url = f"ws://127.0.0.1:{service.http_port}/ws-mqtt"
        async with websockets.connect(url, subprotocols=["mqtt"]) as socket:
            assert socket.subprotocol == "mqtt"
            await socket.send(connect[:5])
            await socket.send([connect[5:8], connect[8:]])
            assert await socket.recv() == b"\x20\x02\x00\x00"
            await (await socket.ping())
            service.stop()
            await socket.wait_closed()

    asyncio.run(asyncio.wait_for(talk(), PATIENCE))
    assert "|ERROR" not in service.log


def test_a_peer_that_acknowledges_at_once_receives_all_that_it_sends_itself(service):
    service.start()
    count = 100_000
    with wire.Peer(service.mqtt_port, "self", waits=True) as peer:
        peer.subscribe("self", 1)

        def flood():
            for start in range(0, count, 1000):
                ids = range(start, start + 1000)
                peer.send(b"".join(wire.publish("self", b"%d" % i, 1, number=i) for i in ids))

        writer = threading.Thread(target=flood)
        writer.start()
        payloads, acknowledged = [], 0
        while len(payloads) < count or acknowledged < count:
            kind, body = peer.next()
            assert kind in (wire.PUBLISH | 2, wire.PUBACK), (kind, len(payloads), acknowledged)
            if kind == wire.PUBACK:
                acknowledged += 1
                continue
            _, identifier, payload = wire.published(body, 1)
            peer.send(wire.ack(wire.PUBACK, identifier))
            payloads.append(payload)
        writer.join()
    assert payloads == [b"%d" % i for i in range(count)]
    assert "Too many unacknowledged" not in service.log


def test_a_subscriber_that_acknowledges_gets_every_retained_message(service):
    service.configure(Logging={"Level": "INFO"}).start()
    count = 70_000
    with wire.Peer(service.mqtt_port, waits=True) as publisher:
        flood = b"".join(wire.publish(f"ret/{i}", b"x", 1, True, i) for i in range(count))
        sending = threading.Thread(target=publisher.send, args=(flood,))
        sending.start()
        assert all(publisher.next()[0] == wire.PUBACK for _ in range(count))
        sending.join()
    with wire.Peer(service.mqtt_port) as subscriber:
        subscriber.send(wire.subscribe("ret/#", 1))
        assert subscriber.next() == (wire.SUBACK, b"\x00\x01\x01")
        topics = set()
        while len(topics) < count:
            kind, body = subscriber.next()
            assert kind == wire.PUBLISH | 2 | 1, (kind, len(topics))
            topic, identifier, _ = wire.published(body, 1)
            subscriber.send(wire.ack(wire.PUBACK, identifier))
            topics.add(topic)
        subscriber.send(wire.packet(0xC0))
        assert subscriber.next() == (wire.PINGRESP, b"")
    assert "Too many unacknowledged" not in service.log


def visit(port, number):
    """Comes and goes as a client in a storm of reconnections: four IDs, each with a will."""
    with wire.Peer(port, f"id{number % 4}", clean=number % 2 == 1, will=("w", b"gone")) as peer:
        publish = wire.publish("t", b"x", 2, True) + wire.ack(wire.PUBREL, 1)
        peer.send(wire.subscribe("+", 2) + publish)
        peer.next()


class Storm:
    """Clients that come and go, each for a fixed number of visits or until the broker is gone."""

    def __init__(self, port, clients, visits):
        self.failures = []
        visitor = functools.partial(self._visit, port, visits=visits)
        self._threads = [threading.Thread(target=visitor, args=(first,)) for first in range(clients)]
        for thread in self._threads:
            thread.start()

    def running(self):
        return any(thread.is_alive() for thread in self._threads)

    def join(self):
        for thread in self._threads:
            thread.join()

    def _visit(self, port, first, visits):
        for number in range(first, first + visits):
            try:
                visit(port, number)
            except (OSError, AssertionError) as failure:
                self.failures.append(failure)
                return


@pytest.mark.parametrize("level, clients", [("INFO", 64), ("DEBUG", 16)])
def test_a_storm_of_reconnections_holds_up_no_one_and_leaves_nothing(service, level, clients):
    service.configure(Logging={"Level": level}).start()
    process = Path(f"/proc/{service.process.pid}")

    def resources():
        return len(os.listdir(process / "task")), len(os.listdir(process / "fd"))

    service.mqtt(via="tls").close()  # Then all listeners have started.
    idle = resources()
    watcher = service.mqtt("watcher").subscribe("probe", 1)
    prober = service.mqtt("prober")
    storm = Storm(service.mqtt_port, clients, 2560 // clients)
    slowest, peak = 0.0, idle
    while storm.running():
        sent = time.monotonic()
        prober.publish("probe", "x", 1)
        assert watcher.receive_on("probe").payload == b"x"
        assert service.rest.fetch("/~vendor")
        slowest = max(slowest, time.monotonic() - sent)
        peak = tuple(map(max, peak, resources()))
    print(f"probes took up to {slowest:.3f} s; threads and descriptors up to {peak}")
    storm.join()
    assert not storm.failures
    watcher.close()
    prober.close()
    left = time.monotonic()
    until(lambda: all(map(int.__le__, resources(), idle)), "threads and descriptors as at idle")
    print(f"{resources()} again after {time.monotonic() - left:.3f} s")

    wills = service.log.count("sending Will")
    storm = Storm(service.mqtt_port, clients, 2560 // clients)
    until(lambda: service.log.count("sending Will") > wills + 100, "the next storm")
    service.stop(signal.SIGTERM)
    storm.join()
