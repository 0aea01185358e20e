"""The CCU on MQTT: events, set and get topics, and marked system variables."""

import json
import os
import socket

import pytest
from harness import PATIENCE

LIGHT = "RF00000001/1/STATE"


@pytest.fixture
def client(service, rest):
    """A client of a service that knows the sample home."""
    return service.mqtt()


def test_events_are_published_and_states_retained(ccu, service, client):
    client.subscribe("device/status/#")
    ccu.home.set_value("RF00000003:1", "PRESS_SHORT", True)
    press = client.receive()
    assert (press.topic, press.qos) == ("device/status/RF00000003/1/PRESS_SHORT", 2)

    ccu["BidCos-RF"].send_events([("RF00000001", "STATE", False)])
    ccu.home.set_value("RF00000001:1", "STATE", True)
    state = client.receive()
    assert (state.topic, state.qos, state.retain) == (f"device/status/{LIGHT}", 1, False)
    assert list(json.loads(state.payload).items())[1:] == [("v", True), ("s", 0)]
    assert "Publish of event failed: Unexpected event from a device: RF00000001" in service.log
    service.rest.wait_value(f"/device/{LIGHT}", True)

    late = service.mqtt().subscribe("device/status/#")
    late.publish("device/status/end")
    assert late.receive() == state._replace(retain=True)
    assert late.receive().topic == "device/status/end"


def test_a_set_message_reaches_the_ccu_and_its_event_comes_back(ccu, service, client):
    client.subscribe("device/status/#")
    for parameter, payload, value in [
        (LIGHT, "true", True),
        (LIGHT, '{"v": false}', False),
        ("HMIP000001/1/ACTIVE_PROFILE", "2", 2),
        ("CUX0000001/1/TEXT", "not JSON", "not JSON"),
    ]:
        client.publish(f"device/set/{parameter}", payload)
        assert client.receive_on(f"device/status/{parameter}").value == value

    client.publish(f"device/set/{LIGHT}", "ON")
    assert 'Invalid type for BOOL/ACTION: "ON"' in service.log


def test_system_variables_and_programs_are_set_and_read(ccu, client):
    outside, program = ccu.home.variables["Outside"], ccu.home.programs["All off"]
    client.subscribe("+/status/+")
    client.publish(f"sysvar/get/{outside.id}")
    answer = client.receive()
    assert (answer.topic, answer.value, answer.qos) == (f"sysvar/status/{outside.id}", 8.5, 1)
    client.publish(f"sysvar/set/{outside.id}", -3.25)
    assert client.receive().value == outside.value == -3.25

    client.publish(f"program/set/{program.id}", True)
    assert program.runs == 1
    client.publish("program/get/nosuch")
    client.publish(f"program/get/{program.id}")
    answer = client.receive()
    assert (answer.topic, answer.value) == (f"program/status/{program.id}", False)


def test_a_burst_of_set_messages_takes_no_threads(ccu, service, client):
    def threads():
        return len(os.listdir(f"/proc/{service.process.pid}/task"))

    outside = ccu.home.variables["Outside"]
    client.subscribe("sysvar/status/+")
    before = threads()
    for value in range(200):
        client.publish(f"sysvar/set/{outside.id}", value, qos=0)
    client.publish("barrier")
    assert threads() < before + 10
    while client.receive().value != 199:
        pass


def test_marked_variables_are_published_when_they_change(ccu, service, client):
    def refresh():
        service.rest.write("/~vendor/refresh", True)

    client.subscribe("sysvar/status/+")
    gone = ccu.home.add_variable("Gone", "BOOL", description="mqtt")
    refresh()
    unset = client.receive()
    assert (unset.topic, unset.qos) == (f"sysvar/status/{gone.id}", 2)
    assert json.loads(unset.payload) == {"ts": 0, "v": False, "s": 100}

    ccu.home.remove(gone)
    service.wait_log("System variable reader: Not found")
    level = ccu.home.add_variable("Level", "FLOAT", 1.5, description="Goes to MQTT.")
    refresh()
    assert client.receive().value == 1.5
    ccu.rega.calls.clear()
    ccu.rega.wait_call("script", where=lambda call: "Reading values" in call.params[0], count=3)
    ccu.home.set_variable(level, 2.5)
    assert client.receive().value == 2.5


def stop_when_buffers_are_full(ccu, service):
    """Has a variable published until a peer that does not read holds up its publisher."""
    message = ccu.home.variables["Message"]
    ccu.home.set_variable(message, "x" * 60_000)
    service.rest.wait_for(f"/sysvar/{message.id}")
    client = service.mqtt()
    for _ in range(1000):
        ccu.rega.calls.clear()
        client.publish(f"sysvar/get/{message.id}", qos=0)
        try:
            ccu.rega.wait_call("script", timeout=1)
        except TimeoutError:
            break
    service.stop()


def test_a_subscriber_that_does_not_read_does_not_hold_up_the_stop(ccu, service, client):
    with socket.create_connection(("127.0.0.1", service.mqtt_port), PATIENCE) as deaf:
        deaf.sendall(b"\x10\x0d\x00\x04MQTT\x04\x02\x00\x3c\x00\x01a")
        deaf.sendall(b"\x82\x14\x00\x01\x00\x0fsysvar/status/+\x00")
        service.wait_log('Subscribing topic "sysvar/status/+"')
        stop_when_buffers_are_full(ccu, service)


def test_a_remote_broker_that_does_not_read_does_not_hold_up_the_stop(ccu, service):
    with socket.create_server(("127.0.0.1", 0)) as remote:
        remote.settimeout(PATIENCE)
        bridge = {"Enable": True, "Address": "127.0.0.1", "Port": remote.getsockname()[1]}
        service.configure(MQTT={"Bridge": bridge | {"Outgoing": [{"Pattern": "sysvar/status/+"}]}})
        service.spawn(brisk=True)
        with remote.accept()[0] as deaf:
            deaf.sendall(b"\x20\x02\x00\x00")
            service.wait_log('Subscribing topic "sysvar/status/+"')
            service.wait_log('Subscribing topic "sysvar/get/+"')
            stop_when_buffers_are_full(ccu, service)


def test_a_text_too_long_for_a_reply_fails_alone_and_is_not_written(ccu, service, client):
    home, rest = ccu.home, service.rest
    client.subscribe("sysvar/status/+")
    # As a program on the CCU may set it: 66,000 bytes on its line in a reply.
    long_text = home.add_variable("Long", "STRING", "%" * 22_000, description="mqtt")
    level = home.add_variable("Level", "FLOAT", 1.5, description="mqtt")
    rest.write("/~vendor/refresh", True)
    assert client.receive_on(f"sysvar/status/{level.id}").value == 1.5
    home.set_variable(level, 2.5)
    assert client.receive_on(f"sysvar/status/{level.id}").value == 2.5
    failure = f"Reading value of {long_text.id} failed: line is longer than 65535 bytes"
    service.wait_log(f"|ERROR  |mqtt-server    |System variable reader: {failure}")
    assert rest.get(f"/sysvar/{long_text.id}/~pv").error == (500, failure)

    message = home.variables["Message"]
    client.publish(f"sysvar/set/{message.id}", "%" * 22_000)
    refused = f"Writing of object {message.id} failed: Text too long: its line in a reply would hold"
    service.wait_log(f"|WARNING|mqtt           |{refused} 66000 bytes, more than 65535")
    assert message.value == "Welcome"
