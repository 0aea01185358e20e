"""The virtual devices with static channels, for the CCU, over REST and on MQTT."""

from contextlib import suppress

from ccusim import PROXIED_CALLBACK, Fault
from harness import at_once, channel, device, until

# The kind, its type for the CCU, how many values it has, one of them and three to write there.
KINDS = [
    ("KEY", "KEY_TRANSCEIVER", 3, "PRESS_LONG", [True, False, True]),
    ("SWITCH", "SWITCH", 2, "STATE", [True, False, True]),
    ("ANALOG", "ANALOG_INPUT_TRANSMITTER", 3, "VOLTAGE_STATUS", [1, 2, 7]),
    ("DOOR_SENSOR", "SHUTTER_CONTACT", 2, "STATE", [True, False, True]),
    ("DIMMER", "DIMMER", 6, "LEVEL", [0.25, 0.5, 1.0]),
    ("TEMPERATURE", "CLIMATE_TRANSCEIVER", 5, "HUMIDITY", [40, 50, 150]),
    ("POWER_METER", "POWERMETER", 7, "FREQUENCY", [50.0, 49.5, 0.0]),
    ("ENERGY_COUNTER", "POWERMETER_IEC1", 3, "IEC_POWER", [1.5, -2.0, 3.0]),
    ("GAS_COUNTER", "POWERMETER_IEC1", 8, "GAS_ENERGY_COUNTER", [1.5, 2.0, 3.0]),
]
ALL = device("V", *(channel(f"STATIC_{kind}") for kind, *_ in KINDS))
SWITCH = channel("STATIC_SWITCH")


def test_every_kind_is_announced_and_set_from_all_three_sides(ccu, service, virtual):
    virtual.start(ALL)
    logic, rest, client = ccu.logic, service.rest, service.mqtt().subscribe("virtdev/status/#")
    assert logic.descriptions["V"]["CHILDREN"] == [f"V:{n}" for n in range(10)]
    for number, (_, ccu_type, count, key, values) in enumerate(KINDS, 1):
        address, path = f"V:{number}", f"V/{number}/{key}"
        entry = logic.descriptions[address]
        assert (entry["TYPE"], entry["PARENT"], entry["INDEX"]) == (ccu_type, "V", number)
        assert len(logic.paramsets[address]) == count

        def write_all():
            logic.set_value(address, key, values[0])
            rest.write(f"/virtdev/{path}", values[1])
            client.publish(f"virtdev/set/{path}", values[2])

        assert virtual.events(write_all) == [(address, key, value) for value in values]
        assert [client.receive_on(f"virtdev/status/{path}").value for _ in values] == values
        assert logic.get_value(address, key) == rest.read(f"/virtdev/{path}") == values[2]

    assert logic.paramsets["V:6"]["ACTUAL_TEMPERATURE"] == {
        "ID": "ACTUAL_TEMPERATURE", "TYPE": "FLOAT", "OPERATIONS": 7, "FLAGS": 1, "DEFAULT": 0.0,
        "MIN": -3276.8, "MAX": 3276.7, "UNIT": "°C", "TAB_ORDER": 0, "CONTROL": "", "SPECIAL": [],
    }  # fmt: skip
    assert logic.get_value("V:7", "BOOT") and not logic.get_value("V:9", "BOOT")
    assert not ccu.errors


def test_the_dimmer_returns_to_its_old_level(ccu, virtual):
    virtual.start(device("V", channel("STATIC_DIMMER")))
    for levels, restored in ([], 1.0), ([0.7, 0.0], 0.7):
        for level in levels:
            ccu.logic.set_value("V:1", "LEVEL", level)
        events = virtual.events(lambda: ccu.logic.set_value("V:1", "OLD_LEVEL", True))
        assert events == [("V:1", "LEVEL", restored), ("V:1", "OLD_LEVEL", True)]


def test_the_tree_shows_them_like_real_devices(ccu, service, virtual):
    virtual.start(device("V", SWITCH))
    rest = service.rest
    assert rest.links("/virtdev", "device") == ["V"]
    assert rest.links("/virtdev/V", "channel") == ["0", "1"]
    assert rest.links("/virtdev/V/1", "parameter") == ["INSTALL_TEST", "STATE"]
    assert rest.fetch("/virtdev/V")["interfaceType"] == "Ostrel"
    assert rest.fetch("/virtdev/V/1/STATE")["mqttSetTopic"] == "virtdev/set/V/1/STATE"
    assert {rest.get(f"/virtdev/{path}").status for path in ("W", "V/2", "V/a", "V/1/X")} == {404}
    refused = rest.try_write("/virtdev/V/0/UNREACH", True).error
    assert refused == (500, "Parameter not writeable: V:0.UNREACH")
    status, message = rest.try_write("/virtdev/V/1/STATE", "on").error
    assert status == 500 and message.startswith("Writing parameter V:1.STATE failed: ")

    ccu.home.at("V:1").name = "Lamp"
    room = ccu.home.add_room("Attic", "V:1")
    rest.write("/~vendor/refresh", True)
    until(lambda: rest.links("/virtdev/V/1", "room") == [f"/room/{room.id}"])
    assert rest.links(f"/room/{room.id}", "channel") == ["/virtdev/V/1"]
    assert rest.fetch("/virtdev/V/1/STATE")["title"] == "Lamp - STATE"


def test_added_and_deleted_devices_reach_the_other_side_and_the_file(ccu, service, virtual):
    virtual.start(device("KEPT", SWITCH), device("OLD"))
    ccu.logic.set_value("KEPT:1", "STATE", True)

    virtual.configure(device("NEW"), device("KEPT", SWITCH), device("NEW", SWITCH))
    ccu.logic.wait_device("NEW")
    ccu.logic.wait_deleted("OLD")
    assert service.rest.read("/virtdev/KEPT/1/STATE") is True
    assert "Registration failed: Device already exists: NEW" in service.log

    ccu.logic.delete_device("NEW")
    ccu.logic.wait_deleted("NEW")
    assert service.rest.links("/virtdev", "device") == ["KEPT"]
    until(lambda: list(virtual.saved()) == ["KEPT"])


def test_a_restart_leaves_one_list_entry_and_the_ccu_its_devices(ccu, service, virtual):
    service.interface_list.write_text("<interfaces>\n</interfaces>\n")
    virtual.start(ALL)
    service.stop()
    virtual.start()
    until(lambda: len(ccu.logic.calls.find("listDevices")) == 2)
    ccu.logic.call("ping", "synchronised")
    ccu.logic.wait_value("CENTRAL", "PONG", "synchronised")
    assert len(ccu.logic.calls.find("newDevices")) == 1
    assert not ccu.logic.calls.find("deleteDevices")
    assert "".join(service.interface_list.read_text().split()) == (
        f"<interfaces><ipc><name>Ostrel</name><url>xmlrpc://{ccu.address}:{service.http_port}/RPC3"
        "</url><info>Ostrel</info></ipc></interfaces>"
    )


def test_it_stops_in_time_while_the_logic_layer_hangs(ccu, service, virtual):
    virtual.start(device("V"))
    ccu.logic.hang()
    ccu.logic.register(virtual.url, PROXIED_CALLBACK, "proxied")
    ccu.logic.held.wait("listDevices", "proxied")
    service.stop()


def test_nothing_is_served_unless_enabled(service, rest):
    assert rest.get("/virtdev").status == rest.get("/RPC3").status == 404


def test_devices_come_and_go_while_they_are_used(ccu, service, virtual):
    virtual.start(ALL)
    client = service.mqtt().subscribe("virtdev/status/#")

    def as_ccu(n):
        with suppress(Fault):
            ccu.logic.set_value("V:5", "LEVEL", 0.5)
            if n % 5 == 0:
                ccu.logic.delete_device("V")

    at_once(
        30,
        as_ccu,
        lambda n: virtual.configure(*[ALL][: n % 3]),
        lambda n: service.rest.try_write("/virtdev/V/5/OLD_LEVEL", True),
        lambda n: service.rest.get("/~query?~path=/virtdev/*/5/*"),
        lambda n: client.publish("virtdev/set/V/5/LEVEL", n),
    )
    virtual.configure(device("LAST"))
    ccu.logic.wait_device("LAST")
    assert sorted(ccu.logic.descriptions) == ["LAST", "LAST:0"]
