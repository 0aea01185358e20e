"""Virtual channels that are linked to MQTT topics."""

import math
from contextlib import suppress

import pytest
from ccusim import Fault
from harness import Message, at_once, channel, device, until

BEFORE, REGEXP, ALL, TEMPLATE = 1, 2, 3, 4
CONTAINS = 1
STATES = {"ON_PAYLOAD": "true", "OFF_PAYLOAD": "false"}
CUT = "Endless chain cut"


def switch(topic):
    return channel("MQTT_SWITCH", TOPIC=topic, **STATES)


def feedback_switch(command, feedback):
    topics = {"COMMAND_TOPIC": command, "FEEDBACK_TOPIC": feedback}
    patterns = {"ON_PATTERN": "true", "OFF_PATTERN": "false"}
    return channel("MQTT_SWITCH_FEEDBACK", MATCHER=CONTAINS, **topics, **patterns, **STATES)


def door(topic):
    patterns = {"OPEN_PATTERN": "true", "CLOSED_PATTERN": "false"}
    return channel("MQTT_DOOR_SENSOR", TOPIC=topic, MATCHER=CONTAINS, **patterns)


# Each kind with its MASTER values and a series of steps. A step names a topic and its payload, or
# a parameter and what the CCU writes there; then the events that follow, and any command on "out".
KINDS = [
    (
        channel("MQTT_KEY_SENDER", SHORT_TOPIC="out", SHORT_PAYLOAD="short", LONG_PAYLOAD="long"),
        ("PRESS_SHORT", True, {"PRESS_SHORT": True}, "short"),
        ("PRESS_LONG", True, {"PRESS_LONG": True}),
    ),
    (
        channel("MQTT_KEY_RECEIVER", SHORT_TOPIC="a", SHORT_PATTERN="(", SHORT_MATCHER=REGEXP,
                LONG_TOPIC="+", LONG_PATTERN="("),
        ("a", "(", {"PRESS_LONG": True}),
        ("b", "((", {}),
    ),
    (
        channel("MQTT_SWITCH", TOPIC="out", ON_PAYLOAD="on"),
        ("STATE", True, {"STATE": True}, "on"),
        ("STATE", False, {"STATE": False}, ""),
    ),
    (
        feedback_switch("out", "a"),
        ("STATE", True, {}, "true"),
        ("a", "not false but true", {"STATE": True}),
        ("a", "neither", {}),
        ("a", "false", {"STATE": False}),
    ),
    (
        feedback_switch("out", "+"),
        ("STATE", True, {}, "true"),
        ("a", "true", {}),
    ),
    (
        channel("MQTT_ANALOG_RECEIVER", TOPIC="a", EXTRACTOR=ALL),
        ("a", "12.5", {"VOLTAGE": 12.5, "VOLTAGE_STATUS": 0}),
        ("a", "n/a", {"VOLTAGE_STATUS": 1}),
    ),
    (
        channel("MQTT_ANALOG_RECEIVER", TOPIC="a", EXTRACTOR=TEMPLATE, PATTERN="{{ . }}"),
        *(("a", number, {"VOLTAGE_STATUS": 1}) for number in ("NaN", "-Inf", "1e400")),
        ("a", "1e300", {"VOLTAGE": 1e300, "VOLTAGE_STATUS": 0}),
    ),
    (
        channel("MQTT_DOOR_SENSOR", TOPIC="a", OPEN_PATTERN="open", CLOSED_PATTERN="closed"),
        ("a", "open", {"STATE": True}),
        ("a", "closed", {"STATE": False}),
    ),
    (
        channel("MQTT_DIMMER", RANGE_MIN=100, RANGE_MAX=355, COMMAND_TOPIC="out",
                FEEDBACK_TOPIC="a"),
        ("OLD_LEVEL", True, {"LEVEL": 0.0, "OLD_LEVEL": True}, "100"),
        ("LEVEL", 0.5, {"LEVEL": 0.5}, "227.5"),
        ("a", "163.75", {"LEVEL": 0.25}),
        ("a", "400", {"LEVEL": 1.0}),
        ("a", "-5", {"LEVEL": 0.0}),
        ("OLD_LEVEL", True, {"LEVEL": 0.5, "OLD_LEVEL": True}, "227.5"),
    ),
    (
        channel("MQTT_DIMMER", RANGE_MAX=0, COMMAND_TOPIC="out", TEMPLATE="{{", FEEDBACK_TOPIC="a"),
        ("LEVEL", 0.5, {"LEVEL": 0.5}),
        ("a", "1", {"LEVEL": 0.0}),
    ),
    (
        channel("MQTT_DIMMER", RANGE_MIN=-1e308, RANGE_MAX=7e307, FEEDBACK_TOPIC="a",
                EXTRACTOR=TEMPLATE, PATTERN="{{ . }}"),
        ("a", "NaN", {}),
        ("a", "1e308", {"LEVEL": 1.0}),
        ("a", "-1e308", {"LEVEL": 0.0}),
    ),
    (
        channel("MQTT_TEMPERATURE", TEMPERATURE_TOPIC="a", TEMPERATURE_PATTERN="t",
                HUMIDITY_TOPIC="b", HUMIDITY_PATTERN="{{ . }}", HUMIDITY_EXTRACTOR=TEMPLATE),
        ("a", '{"h": 1, "t": -3.5}', {"ACTUAL_TEMPERATURE": -3.5, "ACTUAL_TEMPERATURE_STATUS": 0}),
        ("b", "55.8", {"HUMIDITY": 55, "HUMIDITY_STATUS": 0}),
        *(("b", number, {"HUMIDITY_STATUS": 1}) for number in ("NaN", "-Inf", "1e19", "3e9")),
    ),
    (
        channel("MQTT_TEMPERATURE", TEMPERATURE_TOPIC="a", TEMPERATURE_PATTERN="(",
                TEMPERATURE_EXTRACTOR=REGEXP, HUMIDITY_TOPIC="b"),
        ("b", "55", {}),
    ),
    (
        channel("MQTT_POWER_METER", POWER_TOPIC="a", POWER_PATTERN="W", POWER_EXTRACTOR=BEFORE,
                FREQUENCY_TOPIC="a", FREQUENCY_PATTERN=r"f=(\d+)", FREQUENCY_EXTRACTOR=REGEXP,
                FREQUENCY_REGEXP_GROUP=1),
        ("a", "230 W", {"POWER": 230.0}),
        ("a", "1 f=50", {"FREQUENCY": 50.0}),
    ),
    (
        channel("MQTT_ENERGY_COUNTER", ENERGY_COUNTER_TOPIC="a", POWER_TOPIC="b"),
        ("a", "1.5", {"IEC_ENERGY_COUNTER": 1.5}),
        ("b", "2.5", {"IEC_POWER": 2.5}),
    ),
    (
        channel("MQTT_GAS_COUNTER", ENERGY_COUNTER_TOPIC="a", POWER_TOPIC="b"),
        ("a", "1.5", {"GAS_ENERGY_COUNTER": 1.5}),
        ("b", "2.5", {"GAS_POWER": 2.5}),
    ),
]  # fmt: skip


def test_every_kind_connects_its_topics_with_the_ccu(ccu, service, virtual):
    virtual.start(device("NONE"))
    client = service.mqtt().subscribe("out")
    for number, (entry, *steps) in enumerate(KINDS):
        address = f"V{number}:1"
        virtual.configure(device(f"V{number}", entry))
        for target, value, events, *commands in steps:

            def act():
                if target.isupper():
                    ccu.logic.set_value(address, target, value)
                else:
                    client.publish(target, value)

            assert virtual.events(act) == [(address, *event) for event in events.items()], entry
            for command in commands:
                assert client.receive() == Message("out", command.encode(), 2, False), entry
    assert not client.has_message()


def test_a_master_put_moves_the_subscription_and_survives_a_restart(ccu, service, virtual):
    gas = channel("MQTT_GAS_COUNTER", POWER_TOPIC="old", POWER_EXTRACTOR=9, UNKNOWN=1)
    virtual.start(device("V", channel("MQTT_DIMMER") | {"MasterParamset": None}, gas))
    assert "Master parameter V:2.UNKNOWN in config not found in device" in service.log
    assert "Setting master parameter V:2.POWER_EXTRACTOR to value 9 failed" in service.log
    described = ccu.logic.call("getParamsetDescription", "V:1", "MASTER")
    assert sorted(described, key=lambda key: described[key]["TAB_ORDER"]) == [
        "RANGE_MIN", "RANGE_MAX", "COMMAND_TOPIC", "RETAIN", "TEMPLATE",
        "FEEDBACK_TOPIC", "PATTERN", "EXTRACTOR", "REGEXP_GROUP",
    ]  # fmt: skip

    with pytest.raises(Fault, match="Value not finite for parameter V:1.RANGE_MAX"):
        ccu.logic.put_master("V:1", {"RANGE_MAX": math.inf})
    template = "{{ round . | printf &#34;%v %%&#34; }}"
    ccu.logic.put_master(
        "V:1", {"RANGE_MAX": 100.0, "COMMAND_TOPIC": "out", "RETAIN": True, "TEMPLATE": template}
    )
    ccu.logic.put_master("V:2", {"POWER_TOPIC": "new", "POWER_EXTRACTOR": ALL})
    until(lambda: '"new"' in service.config_file.read_text())
    saved = virtual.saved()["V"]["Channels"][1]["MasterParamset"]
    assert saved == {"POWER_TOPIC": "new", "POWER_EXTRACTOR": ALL, "UNKNOWN": 1}

    def check():
        client = service.mqtt()
        assert not virtual.events(lambda: client.publish("old", 1))
        assert virtual.events(lambda: client.publish("new", 2)) == [("V:2", "GAS_POWER", 2.0)]
        ccu.logic.set_value("V:1", "LEVEL", 0.333)
        assert client.subscribe("out").receive() == Message("out", b"33 %", 2, True)

    check()
    service.stop()
    virtual.start()
    check()


def test_a_master_put_stores_what_it_carried_and_the_rest_stays_as_configured(
    ccu, service, virtual
):
    address, rest = "VIRT000001:1", service.rest
    sensor = {"TEMPERATURE_TOPIC": "demo/outside", "TEMPERATURE_EXTRACTOR": ALL}
    virtual.start(device("VIRT000001", channel("MQTT_TEMPERATURE", **sensor, HUMIDITY_TOPIC="h")))
    section = rest.read("/~vendor/config")["VirtualDevices"]
    (entry,) = section["Devices"].values()
    entry["Channels"][0]["MasterParamset"]["TEMPERATURE_TOPIC"] = "demo/garden"
    rest.write("/~vendor/config", {"VirtualDevices": section})

    def stored():
        entries = rest.read("/~vendor/config")["VirtualDevices"]["Devices"].values()
        assert [entry["Address"] for entry in entries] == ["VIRT000001"]
        return [entry["Channels"][0]["MasterParamset"] for entry in entries][0]

    ccu.logic.put_master(address, {"HUMIDITY_TOPIC": "demo/humidity"})
    with pytest.raises(Fault, match="Value above maximum"):
        ccu.logic.put_master(address, {"HUMIDITY_TOPIC": "refused", "TEMPERATURE_EXTRACTOR": 9})
    ccu.logic.put_master(address, {"HUMIDITY_PATTERN": "p"})
    expected = sensor | {"TEMPERATURE_TOPIC": "demo/garden"}
    expected |= {"HUMIDITY_TOPIC": "demo/humidity", "HUMIDITY_PATTERN": "p"}
    assert stored() == expected
    until(lambda: virtual.saved()["VIRT000001"]["Channels"][0]["MasterParamset"] == expected)

    service.stop()
    virtual.start()
    master = ccu.logic.get_master(address)
    assert (master["TEMPERATURE_TOPIC"], master["HUMIDITY_TOPIC"]) == ("demo/garden", "demo/humidity")
    client = service.mqtt()
    assert not virtual.events(lambda: client.publish("demo/outside", 1))
    assert ("VIRT000001:1", "ACTUAL_TEMPERATURE", 21.5) in virtual.events(
        lambda: client.publish("demo/garden", 21.5)
    )


def test_a_chain_that_ends_is_delivered_completely_and_in_order(ccu, service, virtual):
    relays = [switch(f"virtdev/set/V/{number + 1}/STATE") for number in range(1, 60)]
    virtual.start(device("V", *relays, switch("end"), door("end"), door("virtdev/status/V/61/+")))
    events = virtual.events(lambda: ccu.logic.set_value("V:1", "STATE", True))
    assert events == [(f"V:{number}", "STATE", True) for number in range(1, 63)]
    assert CUT not in service.log


def test_endless_chains_are_cut(service, virtual):
    virtual.start(
        device("SELF", switch("virtdev/set/SELF/1/STATE"), door("virtdev/status/SELF/2/STATE")),
        device("FAN", *[door("virtdev/status/FAN/#")] * 3),
        device("PAIR", switch("virtdev/set/PAIR/2/STATE"), switch("virtdev/set/PAIR/1/STATE")),
    )
    service.rest.write("/~vendor/config", {"Logging": {"Level": "WARNING"}})
    at_once(
        2,
        *(
            lambda _, path=path: service.rest.write(f"/virtdev/{path}/STATE", True)
            for path in ("SELF/1", "SELF/2", "FAN/1", "PAIR/1", "PAIR/2")
        ),
    )
    assert service.log.count(CUT) == 10


def test_a_command_that_waits_for_the_ccu_does_not_block_its_feedback(ccu, service, virtual):
    light = "RF00000001/1/STATE"
    virtual.start(device("V", feedback_switch(f"device/set/{light}", f"device/status/{light}")))
    service.rest.wait_for(f"/device/{light}")
    radio = ccu["BidCos-RF"]
    radio.hang()

    def report(_):
        try:
            radio.held.wait("setValue")
            service.mqtt().publish(f"device/status/{light}", False)
            ccu.logic.wait_value("V:1", "STATE", False)
        finally:
            radio.resume()

    at_once(1, lambda _: service.rest.write("/virtdev/V/1/STATE", True), report)
    ccu.logic.wait_value("V:1", "STATE", True)


def test_racing_writes_are_published_in_the_order_of_the_changes(ccu, service, virtual):
    virtual.start(device("V", channel("STATIC_ANALOG"), door("virtdev/status/V/1/#")))
    topic = "virtdev/status/V/1/VOLTAGE"
    client = service.mqtt().subscribe(topic)
    writers = [
        lambda n, base=base: service.rest.write("/virtdev/V/1/VOLTAGE", base + n)
        for base in (100, 200, 300)
    ]
    changes = [value for *_, value in virtual.events(lambda: at_once(40, *writers))]
    assert [client.receive().value for _ in range(120)] == changes
    retained = service.mqtt().subscribe(topic).receive()
    assert retained.value == changes[-1] == service.rest.read("/virtdev/V/1/VOLTAGE")


def test_no_subscription_outlives_its_channel(ccu, service, virtual):
    linked = device("V", door("in"))
    virtual.start(linked, linked)
    client = service.mqtt()

    def put(_):
        with suppress(Fault):
            ccu.logic.put_master("V:1", {"TOPIC": "in"})

    at_once(
        40,
        put,
        lambda n: virtual.configure(*[linked][: n % 2]),
        lambda n: client.publish("in", True),
    )
    virtual.configure()
    log = service.log
    assert log.count('Subscribing topic "in"') == log.count('Unsubscribing topic "in"') > 2
