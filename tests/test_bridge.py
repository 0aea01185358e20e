"""The bridge to a remote broker, which is a real Mosquitto."""

import contextlib
import re
import secrets
import socket
import subprocess
import threading
from collections.abc import Callable
from typing import Self

import pytest
from harness import PATIENCE, Message, Mosquitto, Mqtt, can_have_own_hosts, until

TOPICS = {
    "Incoming": [{"Pattern": "#", "LocalPrefix": "remote/", "RemotePrefix": "home/", "QoS": 1}],
    "Outgoing": [{"Pattern": "out/#", "RemotePrefix": "ccu/", "QoS": 2}],
}


def start_bridge(service, port, hosts=None, **settings):
    bridge = {"Enable": True, "Address": "localhost", "Port": port, "ClientID": "bridge"}
    service.configure(Logging={"Level": "TRACE"}, MQTT={"Bridge": bridge | TOPICS | settings})
    return service.start(brisk=True, hosts=hosts)


def certificate(folder, name):
    """Makes a self-signed certificate, and returns its file and Mosquitto's settings for it."""
    cert, key = folder / f"{name}.pem", folder / f"{name}.key"
    command = ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"]
    command += ["-nodes", "-subj", "/CN=Remote", "-addext", f"subjectAltName=DNS:{name}"]
    subprocess.run([*command, "-out", cert, "-keyout", key], check=True, capture_output=True)
    return cert, (f"certfile {cert}", f"keyfile {key}")


def await_crossing(sender, receiver, topic):
    """Probes until a message crosses the bridge, and returns the others that came meanwhile."""
    token, others = secrets.token_bytes(8), []

    def crossed():
        sender.publish(topic, token)
        while receiver.has_message():
            if (message := receiver.receive()).payload == token:
                return True
            others.append(message)
        return False

    until(crossed, "the bridge")
    return others


def assert_exchanges_both_ways(local, remote):
    # The bridge does not say when its subscriptions are in place, so probe until both are.
    await_crossing(remote, local, "home/probe")
    await_crossing(local, remote, "out/probe")

    remote.publish("home/t", "in", retain=True)
    assert local.receive_on("remote/t") == Message("remote/t", b"in", 1, False)
    local.publish("out/t", "out", retain=True)
    assert remote.receive_on("ccu/out/t") == Message("ccu/out/t", b"out", 2, False)


@pytest.mark.parametrize("tls", [False, True])
def test_exchanges_topics_and_comes_back_after_a_restart(service, tls):
    ca_file, settings = certificate(service.folder, "localhost") if tls else (None, ())
    with Mosquitto(service.folder, *settings) as broker:
        secure = {"UseTLS": tls, "CACertFile": str(ca_file)}
        start_bridge(service, broker.port, Username="ann", Password="sesame", **secure)
        for _ in range(2):
            with service.mqtt() as local, Mqtt(broker.port, ca_file=ca_file) as remote:
                assert_exchanges_both_ways(local.subscribe("remote/#"), remote.subscribe("ccu/#"))
            broker.restart()
    lost = r"Connection to (secure )?MQTT server on address tcp://localhost:\d+ lost\n"
    assert re.search(lost, service.log)
    assert "sesame" not in service.log


# A name that the hosts file or the local resolver gives may hold what no DNS name holds.
@pytest.mark.parametrize("name", ["broker+1", "bröker.home.example"])
def test_reaches_the_broker_by_any_name_that_a_lookup_gives(service, name):
    if not can_have_own_hosts():
        pytest.skip("this machine gives the program no hosts file of its own")
    with Mosquitto(service.folder) as broker:
        start_bridge(service, broker.port, hosts=f"127.0.0.1 localhost {name}\n", Address=name)
        with service.mqtt() as local, Mqtt(broker.port) as remote:
            assert_exchanges_both_ways(local.subscribe("remote/#"), remote.subscribe("ccu/#"))
    assert f"Connecting to MQTT server on tcp://{name}:{broker.port} " in service.log


@pytest.mark.parametrize(
    "trusted, insecure, outcome",
    [
        ("elsewhere", False, "hostname mismatch"),
        ("localhost", False, "certificate verify failed"),
        ("localhost", True, "Sending ping"),
    ],
)
def test_verifies_the_remote_certificate(service, trusted, insecure, outcome):
    certificate(service.folder, "localhost")
    _, settings = certificate(service.folder, "elsewhere")
    with Mosquitto(service.folder, *settings) as broker:
        secure = {"UseTLS": True, "CACertFile": f"{trusted}.pem", "Insecure": insecure}
        start_bridge(service, broker.port, **secure).wait_log(outcome)
    assert ("Sending ping" in service.log) == insecure


def test_a_stop_interrupts_connecting(service):
    with socket.create_server(("127.0.0.1", 0)) as silent:
        silent.settimeout(PATIENCE)
        start_bridge(service, silent.getsockname()[1], UseTLS=True)
        with silent.accept()[0]:
            service.stop()
    assert "|ERROR  |mqtt-bridge" not in service.log



PUBLISH, PUBACK, PUBREC, PINGREQ = 3, 4, 5, 12


def kind(packet: bytes) -> int:
    return packet[0] >> 4


def topic_and_id(publish: bytes) -> tuple[bytes, bytes]:
    """Of a PUBLISH with QoS 1 or 2."""
    start = 2
    while publish[start - 1] & 128:
        start += 1
    end = start + 2 + int.from_bytes(publish[start : start + 2])
    return publish[start + 2 : end], publish[end : end + 2]


def read_packet(source: socket.socket) -> bytes | None:
    """The next whole packet, or None once the stream has ended."""

    def take(count: int) -> bytes | None:
        data = b""
        while len(data) < count:
            try:
                chunk = source.recv(count - len(data))
            except OSError:
                return None
            if not chunk:
                return None
            data += chunk
        return data

    if (packet := take(1)) is None:
        return None
    length, shift = 0, 0
    while True:
        if (byte := take(1)) is None:
            return None
        packet += byte
        length |= (byte[0] & 127) << shift
        shift += 7
        if byte[0] < 128:
            break
    body = take(length)
    return None if body is None else packet + body


class Link:
    """One connection of the bridge, carried on to the remote broker."""

    def __init__(self, bridge: socket.socket, remote: socket.socket) -> None:
        self.ends = (bridge, remote)
        self.cut = False

    def close(self) -> None:
        self.cut = True
        for end in self.ends:
            with contextlib.suppress(OSError):
                end.shutdown(socket.SHUT_RDWR)
            end.close()


class Proxy:
    """Stands between the bridge and the remote broker, notes the packets, and cuts connections."""

    def __init__(self, remote_port: int) -> None:
        self._remote_port = remote_port
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        self._lock = threading.Lock()
        self._links: list[Link] = []
        self._last: Callable[[bool, bytes], bool] = lambda *_: False
        self._refusing = False
        self.connections = 0
        self.sent: list[bytes] = []  # By the bridge.
        threading.Thread(target=self._accept, daemon=True).start()

    def __enter__(self) -> Self:
        return self

    def __exit__(self, *_: object) -> None:
        self._listener.close()
        self.cut()

    def cut(self, refuse: bool = False) -> None:
        """Ends the connections, and with `refuse` turns away new ones until `admit`."""
        with self._lock:
            self._refusing = refuse
            for link in self._links:
                link.close()

    def admit(self) -> None:
        self._refusing = False

    def cut_after(self, last: Callable[[bool, bytes], bool]) -> None:
        """Is told of each packet, and whether it comes from the bridge. Cuts the connection once,
        right behind the first for which it is true: what comes back is not carried."""
        self._last = last

    def sent_of(self, packet_kind: int) -> list[bytes]:
        with self._lock:
            return [packet for packet in self.sent if kind(packet) == packet_kind]

    def _accept(self) -> None:
        while True:
            try:
                bridge, _ = self._listener.accept()
            except OSError:
                return
            if self._refusing:
                bridge.close()
                continue
            link = Link(bridge, socket.create_connection(("127.0.0.1", self._remote_port)))
            with self._lock:
                self._links.append(link)
                self.connections += 1
            for source, sink, outward in ((*link.ends, True), (*reversed(link.ends), False)):
                threading.Thread(target=self._pump, args=(link, source, sink, outward)).start()

    def _pump(self, link: Link, source: socket.socket, sink: socket.socket, outward: bool) -> None:
        while (packet := read_packet(source)) is not None:
            with self._lock:
                if link.cut:
                    break
                if last := self._last(outward, packet):
                    link.cut = True
                    self._last = lambda *_: False
                if outward:
                    self.sent.append(packet)
            try:
                sink.sendall(packet)
            except OSError:
                break
            if last:
                break
        link.close()


def start_kept_bridge(service, broker, proxy, qos=1, **settings):
    """A bridge through `proxy`, which the remote broker keeps a session for once it has crossed."""
    incoming = [TOPICS["Incoming"][0] | {"QoS": qos}]
    settings |= {"Address": "127.0.0.1", "CleanSession": False, "Incoming": incoming}
    start_bridge(service, proxy.port, **settings)
    local, remote = service.mqtt().subscribe("remote/#"), Mqtt(broker.port)
    await_crossing(remote, local, "home/probe")
    return local, remote


def assert_receives(client, topic, payloads):
    received = set()
    until(lambda: received.add(client.receive_on(topic).payload) or received == payloads, topic)


def test_delivers_what_the_remote_kept_while_it_was_away(service):
    with Mosquitto(service.folder) as broker, Proxy(broker.port) as proxy:
        local, remote = start_kept_bridge(service, broker, proxy)
        with remote:
            proxy.cut(refuse=True)
            kept = {str(i).encode() for i in range(50)}
            for payload in kept:
                remote.publish("home/kept", payload, qos=1)
            proxy.admit()
            assert_receives(local, "remote/kept", kept)


def test_delivers_what_it_acknowledged_before_a_cut(service):
    with Mosquitto(service.folder) as broker, Proxy(broker.port) as proxy:
        local, remote = start_kept_bridge(service, broker, proxy)
        with remote:
            sent = [str(i).encode() for i in range(150)]
            for i, payload in enumerate(sent):
                remote.publish("home/flood", payload, qos=1)
                if i % 50 == 25:
                    until(lambda: proxy.connections == i // 50 + 1, "the next connection")
                    proxy.cut()
            assert_receives(local, "remote/flood", set(sent))


def test_delivers_a_message_whose_release_was_cut_off(service):
    with Mosquitto(service.folder) as broker, Proxy(broker.port) as proxy:
        local, remote = start_kept_bridge(service, broker, proxy, qos=2)
        with remote:
            ids = set()

            def after_its_pubrec(outward: bool, packet: bytes) -> bool:
                if not outward and kind(packet) == PUBLISH:
                    if (found := topic_and_id(packet))[0] == b"home/once":
                        ids.add(found[1])
                return outward and kind(packet) == PUBREC and packet[-2:] in ids

            proxy.cut_after(after_its_pubrec)
            remote.publish("home/once", "released", qos=2)
            assert local.receive_on("remote/once") == Message("remote/once", b"released", 2, False)
            until(lambda: proxy.connections == 2, "the bridge to come back")
            meanwhile = await_crossing(remote, local, "home/probe")
            assert ids and "remote/once" not in {message.topic for message in meanwhile}


def test_passes_over_a_message_longer_than_its_buffer(service):
    with Mosquitto(service.folder) as broker, Proxy(broker.port) as proxy:
        local, remote = start_kept_bridge(service, broker, proxy, BufferSize=16_384)
        with remote.subscribe("ccu/#"):
            remote.publish("home/big", bytes(20_000), qos=1)
            assert_exchanges_both_ways(local, remote)
            proxy.cut()  # The remote broker does not send it again.
            until(lambda: proxy.connections == 2, "the bridge to come back")
            assert_exchanges_both_ways(local, remote)
    assert service.log.count("Passing over a message of 20016 bytes on topic home/big") == 1


def test_takes_the_client_id_of_the_brokers_own_store(service):
    with Mosquitto(service.folder) as broker:
        start_bridge(service, broker.port, ClientID="mem")
        with service.mqtt() as local, Mqtt(broker.port) as remote:
            assert_exchanges_both_ways(local.subscribe("remote/#"), remote.subscribe("ccu/#"))


def test_notices_a_lost_connection_at_once_and_reports_it_once(service):
    with Mosquitto(service.folder) as broker, Proxy(broker.port) as proxy:
        start_bridge(service, proxy.port, Address="127.0.0.1")
        with service.mqtt() as local, Mqtt(broker.port) as remote:
            assert_exchanges_both_ways(local.subscribe("remote/#"), remote.subscribe("ccu/#"))
            proxy.cut()
            for i in range(20):
                local.publish("out/lost", str(i), qos=1)
            # Long before a ping would find the connection gone.
            until(lambda: proxy.connections == 2, "the bridge to come back")
            assert_exchanges_both_ways(local, remote)
        assert len(proxy.sent_of(PINGREQ)) == 2  # One on each connection, right after subscribing.
        address = f"tcp://127.0.0.1:{proxy.port}"
        assert service.log.count(f"Connection to MQTT server on address {address} lost") == 1
        assert service.log.count("|ERROR  |mqtt-bridge") == 1
