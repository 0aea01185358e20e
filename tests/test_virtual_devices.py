"""The virtual devices with static channels, for the CCU, over REST and on MQTT."""

import json
import math
import os
import re
import signal
import time
from concurrent.futures import ThreadPoolExecutor
from contextlib import suppress

import pytest

from ccusim import PROXIED_CALLBACK, Fault
from ccusim.wire.client import Client
from ccusim.wire.rpc import ProtocolError
from harness import (
    PATIENCE,
    Virtual,
    at_once,
    ccu_at_this_machine,
    channel,
    device,
    listens,
    read_only,
    until,
)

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
CALLBACK = "xmlrpc_bin://{}:1999"  # What the stand-in's logic layer registers by default.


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

    virtual.configure(device("NEW"), device("KEPT", SWITCH))
    ccu.logic.wait_device("NEW")
    ccu.logic.wait_deleted("OLD")
    assert service.rest.read("/virtdev/KEPT/1/STATE") is True

    ccu.logic.delete_device("NEW")
    ccu.logic.wait_deleted("NEW")
    assert service.rest.links("/virtdev", "device") == ["KEPT"]
    until(lambda: list(virtual.saved()) == ["KEPT"])


def test_two_devices_of_one_address_are_refused_and_of_a_file_the_first_is_served(
    ccu, service, virtual
):
    virtual.start(device("V5", SWITCH), device("V5", channel("STATIC_KEY")), device("W"))
    assert ccu.logic.descriptions["V5:1"]["TYPE"] == "SWITCH"
    shared = 'Virtual devices "key0" and "key1" have the same Address "V5": only the first is served'
    assert service.log.count(shared) == 1 and "Device already exists" not in service.log

    rest = service.rest
    before = rest.read("/~vendor/config")
    devices = {"a": device("V5"), "b": device("X"), "c": device("V5", SWITCH)}
    section = {"Enable": True, "NextSerialNo": 0, "Devices": devices}
    assert rest.try_write("/~vendor/config", {"VirtualDevices": section}).error == (
        400,
        'Configuration update failed: Virtual devices "a" and "c" have the same Address "V5"',
    )
    assert rest.read("/~vendor/config") == before
    assert rest.links("/virtdev", "device") == ["V5", "W"]


def test_a_restart_leaves_one_list_entry_and_the_ccu_its_devices(ccu, service, virtual):
    service.interface_list.write_text("<interfaces>\n</interfaces>\n")
    virtual.start(ALL)
    service.stop()
    virtual.start(register=False)
    until(lambda: len(ccu.logic.calls.find("listDevices")) == 2)
    ccu.logic.call("ping", "synchronised")
    ccu.logic.wait_value("CENTRAL", "PONG", "synchronised")
    assert len(ccu.logic.calls.find("newDevices")) == 1
    assert not ccu.logic.calls.find("deleteDevices")
    assert "".join(service.interface_list.read_text().split()) == (
        f"<interfaces><ipc><name>Ostrel</name><url>xmlrpc://{ccu.address}:{service.http_port}/RPC3"
        "</url><info>Ostrel</info></ipc></interfaces>"
    )


@pytest.mark.parametrize("end", ["stop", "kill"])
def test_the_logic_layer_is_served_again_after_a_restart_without_registering(
    ccu, service, virtual, end
):
    """It registers only when it starts itself."""
    virtual.start(device("V", SWITCH))
    with ccu.client_away():
        if end == "kill":
            service.process.kill()
            service.process.wait()
        else:
            service.stop()
        virtual.start(device("V", SWITCH), device("ADDED", SWITCH), register=False)
        until(lambda: listens(service.binrpc_port), "the callback ports")  # HTTP's serves already.
        ccu.flush()  # From here on, every callback must reach it.
    service.rest.write("/virtdev/V/1/STATE", True)
    ccu.logic.wait_value("V:1", "STATE", True)
    assert "Registering logic layer" not in service.log
    assert virtual.registered() == [{"URL": CALLBACK.format(ccu.address), "InterfaceID": "1007"}]
    assert not ccu.errors

    # One that registers with the one-argument form stays away.
    ccu.logic.unregister()
    service.stop()
    service.start(brisk=True).rest.wait_for("/virtdev")
    assert virtual.registered() == []
    assert "Resuming registration" not in service.log


def test_a_kept_logic_layer_that_does_not_answer_is_dropped(ccu, service, virtual):
    virtual.start(device("V", SWITCH))
    service.stop()
    ccu.logic.stop()
    service.start(brisk=True)
    url = CALLBACK.format(ccu.address)
    service.wait_log(
        f"|WARNING|v-devices      |Logic layer {url}, interface ID 1007, did not answer since the "
        "start and is dropped"
    )
    until(lambda: virtual.registered() == [])
    assert service.log.count("Call of method listDevices failed, retry in 0.1s") == 2

    # When it starts again, it registers anew.
    ccu.logic.start()
    ccu.logic.register(virtual.url)
    ccu.logic.wait_device("V:1")
    assert virtual.registered() == [{"URL": url, "InterfaceID": "1007"}]


@pytest.mark.parametrize("content", ["", "{", '{"LogicLayers": {}}', '{"LogicLayers": [], "URL": ""}'])
def test_a_file_of_registrations_that_is_not_valid_is_warned_of_and_replaced(
    ccu, service, virtual, content
):
    service.registrations_file.write_text(content)
    virtual.start(device("V", SWITCH))
    assert (
        f"|WARNING|v-devices      |Reading of logic layer registrations from "
        f"{service.registrations_file.name} failed, none resumed: "
    ) in service.log
    assert virtual.registered() == [{"URL": CALLBACK.format(ccu.address), "InterfaceID": "1007"}]


def test_an_init_that_no_callback_could_reach_is_refused_and_a_bad_entry_fails_alone(
    ccu, service, virtual
):
    virtual.start(device("V", SWITCH))
    with pytest.raises(Fault, match="Logic layer has no URL"):
        ccu.logic.call("init", "", "x")
    with pytest.raises(Fault, match=re.escape('Logic layer URL "http://[::1" cannot be called: ')):
        ccu.logic.call("init", "http://[::1", "x")
    service.stop()
    good = {"URL": CALLBACK.format(ccu.address), "InterfaceID": "1007"}
    assert virtual.registered() == [good]

    # As an earlier version may have kept them.
    bad = [{"URL": "", "InterfaceID": "x"}, {"URL": "http://-:2014", "InterfaceID": "y"}]
    service.registrations_file.write_text(json.dumps({"LogicLayers": [*bad, good]}))
    virtual.start(register=False)
    service.rest.write("/virtdev/V/1/STATE", True)
    ccu.logic.wait_value("V:1", "STATE", True)
    skipped = "|WARNING|v-devices      |Logic layer registration "
    assert (
        f"{skipped}0 in ostrel.registrations.json is not valid and is skipped: json: a logic layer "
        "has no URL"
    ) in service.log
    assert (
        f"{skipped}of http://-:2014 in ostrel.registrations.json is not valid and is skipped: Logic "
        'layer URL "http://-:2014" cannot be called: address "-:2014": invalid host'
    ) in service.log
    assert virtual.registered() == [good]


# Where Ostrel runs on the CCU itself, the CCU's address may be left out or empty. Only this test has
# a CCU on 127.0.0.1, whose ports are fixed, so its cases take turns.
def test_a_ccu_address_left_out_or_empty_is_this_machine(service):
    with ccu_at_this_machine() as ccu:
        virtual = Virtual(service, ccu)
        interfaces = [name.replace("-", "") for name in ccu.interfaces]
        for case, address in enumerate([None, ""]):
            config = service.config
            config["CCU"] = {"InitID": "Test", "Interfaces": interfaces}
            if address is not None:
                config["CCU"]["Address"] = address
            serial = f"V{case}"
            devices = {"Enable": True, "NextSerialNo": 0, "Devices": {"v": device(serial, SWITCH)}}
            service.config_file.write_text(json.dumps(config | {"VirtualDevices": devices}))
            # ReGaHss registered with the version before, which kept it.
            kept = {"URL": PROXIED_CALLBACK, "InterfaceID": f"kept{case}"}
            service.registrations_file.write_text(json.dumps({"LogicLayers": [kept]}))
            service.interface_list.write_text("<interfaces></interfaces>")

            service.start(brisk=True).rest.wait_for("/virtdev")
            url = f"<url>xmlrpc://127.0.0.1:{service.http_port}/RPC3</url>"  # ReGaHss calls it.
            assert url in service.interface_list.read_text()
            ccu.logic.calls.wait("listDevices", f"kept{case}")
            service.rest.write(f"/virtdev/{serial}/1/STATE", True)
            ccu.logic.calls.wait("event", f"kept{case}", f"{serial}:1", "STATE", True)
            ccu.logic.register(virtual.url, PROXIED_CALLBACK, f"new{case}")
            assert virtual.registered() == [kept | {"InterfaceID": f"new{case}"}]
            service.rest.write(f"/virtdev/{serial}/1/STATE", False)
            ccu.logic.calls.wait("event", f"new{case}", f"{serial}:1", "STATE", False)

            service.wait_log("Exploring ReGa DOM completed")
            ccu.home.set_value("RF00000001:1", "STATE", case == 0)
            service.rest.wait_value("/device/RF00000001/1/STATE", case == 0)
            service.stop()
            assert "invalid host" not in service.log


# Forms of the CCU's address that no call could reach, and why.
UNCALLABLE = [
    ("http://{}", "it names a scheme"),
    ("{} ", "it holds a blank or a character that no URL holds"),
    ("{}/", "it names a path"),
    ("{}:8181", "it names a port"),
    ("{}%lo", "it is no host name, IPv4 address or IPv6 address"),
]


def test_a_ccu_address_that_no_call_reaches_is_told_at_once_and_costs_no_registration(
    ccu, service, virtual
):
    kept = json.dumps({"LogicLayers": [{"URL": PROXIED_CALLBACK, "InterfaceID": "kept"}]})
    service.registrations_file.write_text(kept)
    listed = "<interfaces><ipc><name>Ostrel</name><url>x</url><info>Ostrel</info></ipc></interfaces>"
    service.interface_list.write_text(listed)
    service.configure(VirtualDevices={"Enable": True, "Devices": {"v": device("V", SWITCH)}})
    for form, reason in UNCALLABLE:
        address = json.dumps(form.format(ccu.address))
        service.configure(CCU={"Address": form.format(ccu.address)})
        service.start(brisk=True)  # The kept registrations have been read and saved.
        told = f"|ERROR  |main           |CCU.Address {address} cannot be called: {reason}."
        assert told in service.log
        assert service.log.index(told) < service.log.index("Waiting for ReGaHss")
        assert (
            f"|ERROR  |v-devices      |Logic layer registration of {PROXIED_CALLBACK} in "
            "ostrel.registrations.json is kept, and is served once CCU.Address is mended: "
        ) in service.log
        with pytest.raises(Fault, match=re.escape(f"CCU.Address {address}, which cannot be")):
            ccu.logic.register(virtual.url, PROXIED_CALLBACK, "new")
        service.wait_log(f"ReGaHss not reachable at CCU.Address {address}: ")
        assert f"cannot be called: {reason}" in service.log.split("ReGaHss not reachable")[1]
        service.stop()
        assert service.registrations_file.read_text() == kept
        assert service.interface_list.read_text() == listed

    service.configure(CCU={"Address": ccu.address})
    virtual.start(register=False)
    ccu.logic.calls.wait("listDevices", "kept")
    service.rest.write("/virtdev/V/1/STATE", True)
    ccu.logic.calls.wait("event", "kept", "V:1", "STATE", True)
    assert "Registering logic layer" not in service.log
    assert f"<url>xmlrpc://{ccu.address}:{service.http_port}/RPC3</url>" in (
        service.interface_list.read_text()
    )


def test_an_empty_interface_id_ends_the_registration(ccu, service, virtual):
    virtual.start(device("V", SWITCH))
    ccu.logic.call("init", "http://127.0.0.1:1/unknown", "")
    ccu.logic.call("init", CALLBACK.format(ccu.address), "")
    assert virtual.registered() == []
    assert f"Unregistering logic layer: {CALLBACK.format(ccu.address)}" in service.log


def test_a_new_interface_id_is_taken_and_kept(ccu, service, virtual):
    """A CCU that is set up anew chooses another one."""
    virtual.start(device("V", SWITCH))
    ccu.logic.register(virtual.url, interface_id="new")
    assert virtual.registered() == [{"URL": CALLBACK.format(ccu.address), "InterfaceID": "new"}]
    ccu.logic.calls.wait("listDevices", "new")
    service.rest.write("/virtdev/V/1/STATE", True)
    ccu.logic.calls.wait("event", "new", "V:1", "STATE", True)
    service.stop()
    assert not ccu.logic.calls.find("event", "1007", "V:1", "STATE")

    ccu.logic.calls.clear()
    virtual.start(register=False)
    ccu.logic.calls.wait("listDevices", "new")
    assert not ccu.logic.calls.find("listDevices", "1007")


def test_the_registrations_are_kept_beside_the_real_configuration(ccu, service, virtual):
    """Its link may be in a folder that Ostrel cannot write to."""
    real = service.folder / "real"
    real.mkdir()
    service.config_file.rename(real / "ostrel.cfg")
    service.config_file.symlink_to("real/ostrel.cfg")
    virtual.start(device("V", SWITCH))
    kept = json.loads((real / "ostrel.registrations.json").read_text())["LogicLayers"]
    assert kept == [{"URL": CALLBACK.format(ccu.address), "InterfaceID": "1007"}]
    assert not service.registrations_file.exists()


def test_an_init_answered_at_the_stop_is_kept(ccu, service, virtual):
    """Each thread registers logic layers without pause, until Ostrel no longer answers."""
    virtual.start(device("V", SWITCH))
    answered, refused = [], []

    def register(thread):
        client = Client(virtual.url)
        with suppress(OSError):
            for n in range(150):
                url = f"http://127.0.0.1:1/{thread}/{n}"
                try:
                    client.call("init", url, "x")
                    answered.append(url)
                except Fault as fault:
                    refused.append(fault.message)
        client.close()

    with ThreadPoolExecutor(4) as pool:
        threads = [pool.submit(register, thread) for thread in range(4)]
        until(lambda: len(answered) >= 100, "a hundred registrations")
        service.process.send_signal(signal.SIGTERM)
        for thread in threads:
            thread.result()
    assert service.wait(timeout=10) == 0
    kept = {entry["URL"] for entry in virtual.registered()}
    assert not set(answered) - kept
    assert set(refused) <= {"Ostrel is stopping and takes no registration now"}


def test_a_logic_layer_back_after_its_queue_was_full_is_synced(ccu, service, virtual):
    """It hears of the devices first, then of each event that waited, in order."""
    virtual.start(device("V", SWITCH))
    ccu.logic.hang()
    written = [n % 2 == 0 for n in range(260)]
    service.rest.write("/virtdev/V/1/STATE", written[0])
    ccu.logic.held.wait("event", ..., "V:1", "STATE")  # Under way, while the next 200 wait.
    for value in written[1:]:
        service.rest.write("/virtdev/V/1/STATE", value)
    service.wait_log("|ERROR  |v-devices      |Queue overflow for", count=59)
    virtual.configure(device("V", SWITCH), device("ADDED", SWITCH))
    ccu.logic.register(virtual.url)  # Before it explores, as the new registration ends that.
    ccu.logic.calls.clear()
    ccu.logic.resume()
    ccu.logic.wait_device("ADDED", PATIENCE)
    # The answer to the ping would overflow the queue until an event that waited there has gone.
    ccu.logic.calls.wait("event", ..., "V:1", "STATE", count=2, timeout=PATIENCE)
    ccu.logic.call("ping", "done")
    ccu.logic.calls.wait("event", ..., "CENTRAL", "PONG", "done", timeout=PATIENCE)

    calls = ccu.logic.calls.all()
    events = [n for n, call in enumerate(calls) if call.params[1:3] == ("V:1", "STATE")]
    assert [calls[n].params[3] for n in events] == written[:201]
    assert ccu.logic.calls.find("newDevices")[0] in calls[: events[1]]


def first_answer(client: Client, method: str, *params) -> None:
    """Calls until Ostrel answers, as a CCU does while Ostrel starts."""
    deadline = time.monotonic() + PATIENCE
    while True:
        try:
            client.call(method, *params)
            return
        except (OSError, ProtocolError):
            if time.monotonic() > deadline:
                raise
            time.sleep(0.001)


@pytest.mark.parametrize("kind", ["unregistration", "registration"])
def test_an_init_answered_while_the_kept_registrations_are_read_is_kept(
    ccu, service, virtual, kind
):
    """What an "init" answers is in the file, however long the file takes to read."""
    kept = {"URL": CALLBACK.format(ccu.address), "InterfaceID": "1007"}
    new = {"URL": "http://127.0.0.1:1/new", "InterfaceID": "n"}
    virtual.start(device("V", SWITCH))
    service.stop()
    service.registrations_file.write_text(" " * 8_000_000 + json.dumps({"LogicLayers": [kept]}))
    service.spawn(brisk=True)
    client = Client(virtual.url)
    if kind == "unregistration":
        first_answer(client, "init", kept["URL"], "")
        service.wait_log("Waiting for ReGaHss")
        assert virtual.registered() == []
    else:
        first_answer(client, "init", new["URL"], new["InterfaceID"])
        service.process.kill()
        service.process.wait()
        assert virtual.registered() == [new, kept]
    client.close()


def test_no_event_of_a_deleted_device_follows_its_deletion(ccu, service, virtual):
    """Nor does one of a device that came and went while the logic layer was away."""
    virtual.start(device("V", SWITCH), device("D1", SWITCH))
    ccu.logic.hang()
    service.rest.write("/virtdev/V/1/STATE", True)
    ccu.logic.held.wait("event", ..., "V:1", "STATE")  # Under way, while the rest waits.
    for n in range(5):
        service.rest.write("/virtdev/D1/1/STATE", n % 2 == 0)
    virtual.configure(device("V", SWITCH), device("D2", SWITCH))
    for n in range(5):
        service.rest.write("/virtdev/D2/1/STATE", n % 2 == 0)
    virtual.configure(device("V", SWITCH))
    service.rest.write("/virtdev/V/1/STATE", False)
    ccu.logic.register(virtual.url)
    ccu.logic.calls.clear()
    ccu.logic.resume()
    ccu.logic.wait_value("V:1", "STATE", False)

    calls = ccu.logic.calls.all()
    deletion = next(n for n, call in enumerate(calls) if call.method == "deleteDevices")
    assert calls[deletion].params[1] == ["D1:1", "D1:0", "D1"]
    events = [call.params[1] for call in calls if call.method == "event"]
    assert events == ["V:1", "V:1"]
    assert not [call for call in calls if "D2" in str(call.params)]


def test_a_registrations_file_that_is_no_regular_file_is_passed_over(ccu, service, virtual):
    os.mkfifo(service.registrations_file)
    virtual.start(device("V", SWITCH))
    name = service.registrations_file.name
    assert (
        f"|WARNING|v-devices      |Reading of logic layer registrations from {name} failed, none "
        f"resumed: read {name}: not a regular file"
    ) in service.log
    service.stop()


def test_a_registration_that_cannot_be_saved_is_logged_and_fails_no_stop(ccu, service, virtual):
    folder = service.folder / "conf"
    folder.mkdir()
    service.config_file.rename(folder / "ostrel.cfg")
    service.config_file.symlink_to("conf/ostrel.cfg")
    failed = (
        "|ERROR  |v-devices      |Saving of logic layer registrations to "
        "conf/ostrel.registrations.json failed: "
    )
    with read_only(folder):
        virtual.start(device("V", SWITCH))
        service.wait_log(failed)  # At the "init".
        service.stop()
    stopping = service.log.partition("Stopping virtual device handler")[2]
    assert failed in stopping.partition("Shutting down virtual devices")[0]
    assert not (folder / "ostrel.registrations.json").exists()

    virtual.start(register=False)
    assert "Resuming registration" not in service.log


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


TEMPLATE = 4
TOO_LARGE = "Value out of range for parameter V1:1.HUMIDITY: 3e+09"

# Values that the CCU cannot be sent, by the way in which they come, with what they leave behind:
# a REST answer, a log line or a fault, or the parameter whose status tells of a failed extraction.
UNCARRIED = [
    ("rest", 3000000000, (400, "Writing parameter V1:1.HUMIDITY failed: Value out of range: 3000000000")),
    ("rest", -2147483649, (400, "Writing parameter V1:1.HUMIDITY failed: Value out of range: -2147483649")),
    ("mqtt", "3000000000", "Writing parameter V1:1.HUMIDITY failed: Value out of range: 3000000000"),
    ("setValue", 3e9, TOO_LARGE),
    ("setValue", math.nan, "Value not finite for parameter V1:1.ACTUAL_TEMPERATURE: NaN"),
    ("putParamset", 3e9, TOO_LARGE),
    ("h", "3000000000", "HUMIDITY_STATUS"),
    *(("t", number, "ACTUAL_TEMPERATURE_STATUS") for number in ("NaN", "-Inf", "+Inf")),
]  # fmt: skip


@pytest.mark.parametrize("way, value, outcome", UNCARRIED)
def test_what_the_ccu_cannot_be_sent_is_refused_and_holds_up_nobody(
    ccu, service, virtual, way, value, outcome
):
    linked = channel("MQTT_TEMPERATURE", TEMPERATURE_TOPIC="t", TEMPERATURE_EXTRACTOR=TEMPLATE,
                     TEMPERATURE_PATTERN="{{ . }}", HUMIDITY_TOPIC="h",
                     HUMIDITY_EXTRACTOR=TEMPLATE, HUMIDITY_PATTERN="{{ . }}")  # fmt: skip
    virtual.start(device("V1", channel("STATIC_TEMPERATURE"), SWITCH, linked))
    logic, rest = ccu.logic, service.rest
    client = service.mqtt().subscribe("virtdev/status/V1/#")
    key = "ACTUAL_TEMPERATURE" if isinstance(value, float) and math.isnan(value) else "HUMIDITY"
    match way:
        case "rest":
            assert rest.try_write("/virtdev/V1/1/HUMIDITY", value).error == outcome
        case "mqtt":
            client.publish("virtdev/set/V1/1/HUMIDITY", value)
            service.wait_log(outcome)
        case "setValue" | "putParamset":
            with pytest.raises(Fault, match=re.escape(outcome)):
                if way == "setValue":
                    logic.set_value("V1:1", key, value)
                else:
                    logic.call("putParamset", "V1:1", "VALUES", {key: value})
        case topic:
            client.publish(topic, value)
            assert client.receive_on(f"virtdev/status/V1/3/{outcome}").value == 1
            assert "Extraction of value for " in service.log

    # What cannot be sent is not tried again, and holds up no event behind it.
    rest.write("/virtdev/V1/2/STATE", True)
    logic.wait_value("V1:2", "STATE", True)
    assert "Call of method event failed" not in service.log

    # Every side still reads both channels, and takes a good value.
    logic.set_value("V1:1", "HUMIDITY", 7)
    client.publish("t", "7")
    assert client.receive_on("virtdev/status/V1/1/HUMIDITY").value == 7
    assert client.receive_on("virtdev/status/V1/3/ACTUAL_TEMPERATURE").value == 7
    for address in "V1:1", "V1:3":
        values = logic.call("getParamset", address, "VALUES")
        path = address.replace(":", "/")
        assert rest.read(f"/virtdev/{path}/ACTUAL_TEMPERATURE") == values["ACTUAL_TEMPERATURE"]
    assert values["ACTUAL_TEMPERATURE"] == rest.read("/virtdev/V1/1/HUMIDITY") == 7
    assert "Encoding of request" not in service.log
    assert not ccu.errors


FAR = 1.7976931348623157e308
NO_LATIN1 = "character U+20AC is not supported by ISO-8859-1"


def master(kind, **values):
    return device("V2", channel(kind, **values))


# Devices that the CCU cannot be sent or whose dimmer cannot scale its level, configured under the
# key "key1", and what the refusal says of them.
UNSENDABLE = [
    (device("K€che"), f"invalid Address: {NO_LATIN1}"),
    (device("K\0che"), "invalid Address: control character U+0000 is not allowed"),
    (device("K\u0085che"), "invalid Address: character U+0085 is not printable"),
    (device(""), "invalid Address: it is empty"),
    *((device(f"a{c}b"), f'invalid Address: character "{c}" is not allowed') for c in ":/+#"),
    (device("V2") | {"HMType": "T\x01"}, "invalid HMType: control character U+0001 is not allowed"),
    (master("MQTT_SWITCH", ON_PAYLOAD="€"), f"invalid master parameter V2:1.ON_PAYLOAD: {NO_LATIN1}"),
    (master("STATIC_KEY", X="\0"), "invalid master parameter V2:1.X: control character U+0000 is not allowed"),
    (master("MQTT_DIMMER", RANGE_MIN=-FAR, RANGE_MAX=FAR),
     "invalid master parameters V2:1.RANGE_MIN and RANGE_MAX: width of range "
     "-1.7976931348623157e+308 to 1.7976931348623157e+308 is not finite"),
]  # fmt: skip


@pytest.mark.parametrize("entry, message", UNSENDABLE)
def test_a_device_that_the_ccu_cannot_be_sent_is_refused(ccu, service, virtual, entry, message):
    message = 'Virtual device "key1": ' + message
    virtual.start(device("V1", SWITCH))
    before = service.rest.read("/~vendor/config")
    written = {"VirtualDevices": {"Enable": True, "NextSerialNo": 0,
                                  "Devices": {"key0": device("V1", SWITCH), "key1": entry}}}  # fmt: skip
    assert service.rest.try_write("/~vendor/config", written).error == (
        400, "Configuration update failed: " + message
    )
    assert service.rest.read("/~vendor/config") == before

    # A device added after it reaches the logic layer.
    virtual.configure(device("V1", SWITCH), device("V3", SWITCH))
    ccu.logic.wait_device("V3:1")
    service.stop()

    service.configure(VirtualDevices=written["VirtualDevices"])
    text = service.config_file.read_text()
    assert service.spawn().wait() == 1
    assert f"Reading of configuration file ostrel.cfg failed: {message}" in service.log
    assert service.config_file.read_text() == text


def test_a_range_too_wide_and_a_refused_command_are_told(ccu, service, virtual):
    virtual.start(device("V", channel("MQTT_DIMMER", RANGE_MIN=-FAR, COMMAND_TOPIC="out")))
    with pytest.raises(Fault, match="Invalid value for parameter V:1.RANGE_MAX: width of range"):
        ccu.logic.put_master("V:1", {"RANGE_MAX": FAR})
    assert ccu.logic.call("getParamset", "V:1", "MASTER")["RANGE_MAX"] == 1

    # A topic longer than MQTT carries.
    ccu.logic.put_master("V:1", {"COMMAND_TOPIC": "t" * 65536})
    ccu.logic.set_value("V:1", "LEVEL", 0.5)
    service.wait_log("Publish of command of V:1 on topic ttt")
    assert ccu.logic.call("getParamset", "V:1", "MASTER")["RANGE_MIN"] == -FAR
