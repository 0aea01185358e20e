"""The bridge to a remote broker, which is a real Mosquitto."""

import socket
import subprocess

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


def assert_exchanges_both_ways(local, remote):
    # The bridge does not say when its subscriptions are in place, so probe until both are.
    for sender, receiver, topic in ((remote, local, "home/probe"), (local, remote, "out/probe")):
        until(lambda: sender.publish(topic) or receiver.has_message(), "the bridge")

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
    assert "Ping failed: " in service.log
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
