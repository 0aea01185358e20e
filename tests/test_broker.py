"""The broker as independent clients see it."""

import asyncio
import itertools
import subprocess

import paho.mqtt.client as paho
import pytest
import websockets
from harness import PATIENCE, Message, user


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


def test_web_socket_messages_are_a_stream_that_ends_at_shut_down(service):
    service.start().mqtt()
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
