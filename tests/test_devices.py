"""The CCU's devices in the object tree, with their rooms and functions."""

from concurrent.futures import ThreadPoolExecutor

from ccusim import samples
from harness import PATIENCE, until

SWITCH = "/device/RF00000001"
STATE = f"{SWITCH}/1/STATE"
DIMMER = "/device/RF00000002"
THERMOSTAT = "/device/HMIP000001/1"
DISPLAY = "/device/CUX0000001/1"
LOSS = "|WARNING|devices        |Notification lost, buffer size is too small: 3000"


def links(properties):
    return [(link["rel"], link["href"], link["title"]) for link in properties["~links"]]


def reads(ccu, data_point):
    return len(ccu.rega.calls.find("script", where=lambda call: data_point in call.params[0]))


def block_notifications(ccu):
    """Has the thermostat's channel made anew, which lasts until HmIP-RF resumes."""
    ccu["HmIP-RF"].hang()
    ccu["BidCos-RF"].call_back("newDevices", ccu.home.at("HMIP000001").descriptions()[2:])
    ccu["HmIP-RF"].held.wait("getParamsetDescription")


def test_devices_appear_with_their_names_rooms_and_functions(ccu, rest):
    room = f"/room/{ccu.home.rooms['Küche'].id}"
    function = f"/function/{ccu.home.functions['Light'].id}"
    assert len(rest.links("/device", "device")) == 6

    device = rest.fetch(SWITCH)
    expected = {"title": "Kitchen light", "interfaceType": "BidCos-RF", "firmware": "1.0"}
    assert device.items() >= expected.items()
    assert sorted(links(device)) == [
        ("channel", "$MASTER", "Kitchen light - $MASTER"),
        ("channel", "0", "Kitchen light:0"),
        ("channel", "1", "Kitchen light:1"),
        ("devices", "..", "Devices"),
    ]

    channel = rest.fetch(f"{SWITCH}/1")
    assert channel.items() >= {"address": "RF00000001:1", "index": 1}.items()
    assert ("parameter", "STATE", "Kitchen light:1 - STATE") in links(channel)
    assert links(channel)[3:] == [
        ("device", "..", "Kitchen light"),
        ("room", room, "Küche"),
        ("function", function, "Light"),
    ]
    assert [link[0] for link in links(rest.fetch(f"{SWITCH}/0"))][3:] == ["device"]

    assert ("room", room.split("/")[-1], "Küche") in links(rest.fetch("/room"))
    assert rest.fetch(room)["description"] == "Ground floor"
    assert links(rest.fetch(function)) == [
        ("collection", "..", "Functions"),
        ("channel", f"{SWITCH}/1", "Kitchen light:1"),
        ("channel", f"{DIMMER}/1", "Reading lamp:1"),
    ]
    assert rest.get("/room/1").status == 404


def test_parameters_describe_themselves(ccu, rest):
    level = rest.fetch(f"{DIMMER}/1/LEVEL")
    assert [link[:2] for link in links(level)] == [("channel", ".."), ("~service", "~pv")]
    del level["~links"]
    assert level == {
        "identifier": "LEVEL",
        "title": "Reading lamp:1 - LEVEL",
        "id": "LEVEL",
        "type": "FLOAT",
        "operations": 7,
        "flags": 1,
        "default": 0,
        "minimum": 0,
        "maximum": 1,
        "unit": "100%",
        "tabOrder": 0,
        "control": "",
        "special": [{"id": "OLD_LEVEL", "value": 1.005}],
        "mqttStatusTopic": "device/status/RF00000002/1/LEVEL",
        "mqttSetTopic": "device/set/RF00000002/1/LEVEL",
    }
    direction = rest.fetch(f"{DIMMER}/1/DIRECTION")
    assert direction["valueList"] == ["NONE", "UP", "DOWN"]
    assert not direction.keys() & {"special", "mqttSetTopic"}

    # ReGaHss has not told its names yet, and one description lacks the parameter's ID.
    fan = samples.switch("RF00000009", "Fan")
    fan.channels[1].parameter("STATE").omit = ("ID",)
    ccu.home.add_devices(fan)
    rest.wait_for("/device/RF00000009/1/STATE")
    assert rest.fetch("/device/RF00000009/1/STATE")["title"] == "RF00000009:1 - STATE"


def test_a_value_is_read_once_and_then_follows_events(ccu, service, rest):
    for _ in range(2):
        assert rest.fetch(f"{THERMOSTAT}/HUMIDITY/~pv") == {"ts": 0, "v": 45, "s": 100}
    assert reads(ccu, "HmIP-RF.HMIP000001:1.HUMIDITY") == 1

    strays = [("HMIP000001", "X", 1), ("", "X", 1), ("NOWHERE:1", "X", 1), ("HMIP000001:", "X", 1)]
    ccu["HmIP-RF"].send_events([*strays, ("HMIP000001:1", "$MASTER", 1)])
    ccu.home.set_value("HMIP000001:1", "HUMIDITY", 50)
    rest.wait_value(f"{THERMOSTAT}/HUMIDITY", 50)
    assert rest.fetch(f"{THERMOSTAT}/HUMIDITY/~pv")["s"] == 0
    assert reads(ccu, "HUMIDITY") == 1
    for line in [
        "|WARNING|devices        |Device should not send event: HMIP000001",
        "|WARNING|devices        |Device should not send event: ",
        "|DEBUG  |devices        |Device for event not found: NOWHERE",
        "|DEBUG  |devices        |Channel for event not found: HMIP000001:",
    ]:
        assert f"{line}\n" in service.log


def test_an_event_wins_over_a_first_read_that_is_under_way(ccu, service, rest):
    ccu.rega.hang()
    with ThreadPoolExecutor() as pool:
        first = pool.submit(rest.read, STATE)
        ccu.rega.held.wait("script")
        ccu["BidCos-RF"].send_events([("RF00000001:1", "STATE", True), ("AFTER:1", "X", 1)])
        service.wait_log("Device for event not found: AFTER")
        ccu.rega.resume()
    assert first.result() is rest.read(STATE) is True


def test_values_are_converted_checked_and_written(ccu, rest):
    for path, value, stored in [
        (STATE, True, True),
        (f"{DIMMER}/1/LEVEL", 1, 1.0),
        (f"{THERMOSTAT}/ACTIVE_PROFILE", 2.7, 2),
        (f"{DISPLAY}/ALIGNMENT", 1, 1),
        (f"{DISPLAY}/TEXT", "Grüße <&>", "Grüße <&>"),
    ]:
        rest.write(path, value)
        _, _, device, channel, key = path.split("/")
        call = ccu[ccu.home.at(device).interface].wait_call("setValue", f"{device}:{channel}", key)
        assert repr(call.params[2]) == repr(stored)
        rest.wait_value(path, stored)

    for path, value, message in [
        (STATE, "on", 'parameter RF00000001:1.STATE failed: Invalid type for BOOL/ACTION: "on"'),
        (f"{THERMOSTAT}/ACTIVE_PROFILE", True, "Invalid type for INTEGER/ENUM: true"),
        (f"{THERMOSTAT}/ACTIVE_PROFILE", 1e19, "Invalid type for INTEGER/ENUM: 1e+19"),
        (f"{DIMMER}/1/LEVEL", None, "Invalid type for FLOAT: <nil>"),
        (f"{DISPLAY}/TEXT", 1, "Invalid type for STRING: 1"),
        (f"{THERMOSTAT}/HUMIDITY", 1, "Operation not supported"),
    ]:
        status, text = rest.try_write(path, value).error
        assert status == 500 and message in text


def test_master_sets(ccu, service, rest):
    rf, master = ccu["BidCos-RF"], f"{SWITCH}/1/$MASTER"
    rf.stop()
    assert "DELAY" not in rest.fetch(master)
    assert "Retrieving parameter set description failed" in service.log
    assert rest.get(f"{master}/~pv").status == 500
    rf.start()

    properties = rest.fetch(master)
    assert properties["description"] == "Parameter set MASTER of device/channel Kitchen light:1"
    assert properties["DELAY"]["type"] == "FLOAT" and len(properties["DELAY"]) == 10

    for value, message in [
        ([1, 2], "Invalid type for parameter set (expected JSON object)"),
        ({"DELAY": 1, "FOO": 1}, "Unknown parameter: FOO"),
        ({"TRANSMIT_TRY_MAX": -1e19}, "Invalid type for INTEGER/ENUM: -1e+19"),
    ]:
        expected = f"Writing parameter set MASTER of RF00000001:1 failed: {message}"
        assert rest.try_write(master, value).error == (400, expected)
    assert not rf.calls.find("putParamset")

    rest.write(master, {"TRANSMIT_TRY_MAX": 3.9, "DELAY": 2})
    assert rest.read(master) == {"TRANSMIT_TRY_MAX": 3, "DELAY": 2}
    assert len(rf.calls.find("getParamsetDescription", "RF00000001:1", "MASTER")) == 1
    rest.write(f"{SWITCH}/$MASTER", {"LOCAL_RESET_DISABLE": True})
    assert ccu.home.value("RF00000001", "LOCAL_RESET_DISABLE", "MASTER") is True


def test_devices_are_replaced_and_deleted(ccu, service, rest):
    rf = ccu["BidCos-RF"]
    rf.wait_registered().client.call("newDevices", "Stranger", [{"ADDRESS": "STRANGE"}])
    rf.call_back("newDevices", [{"ADDRESS": "ORPHAN:1"}, {"ADDRESS": "RF00000001"}])
    rf.call_back("deleteDevices", ["NOWHERE:1", "", "RF00000002:1", "RF00000002:7", "RF00000002:"])
    ccu.home.delete_device("RF00000003")
    until(lambda: rest.get("/device/RF00000003").status == 404)

    assert len(rest.links("/device", "device")) == 5
    assert rest.links(SWITCH, "channel") == []
    assert sorted(rest.links(DIMMER, "channel")) == ["$MASTER", "0"]
    assert rest.links(f"/function/{ccu.home.functions['Light'].id}", "channel") == []
    complaints = [line for line in service.log.splitlines() if "|ERROR" in line or "|WARN" in line]
    assert [line.split("|")[-1] for line in complaints if "|devices" in line] == [
        "Invalid interface ID in callback: Stranger",
        "Device for channel not found: ORPHAN",
        "Deletion of channel failed, device not found: NOWHERE",
        "Deletion of channel failed, channel not found: RF00000002:7",
        "Deletion of channel failed, channel not found: RF00000002:",
        "Deletion of device failed, device not found: ",
    ]


def test_a_request_outlives_its_device(ccu, rest):
    ccu.rega.hang()
    with ThreadPoolExecutor() as pool:
        read = pool.submit(rest.read, STATE)
        ccu.rega.held.wait("script")
        ccu["BidCos-RF"].withdraw(ccu.home.at("RF00000001"))
        until(lambda: rest.get(SWITCH).status == 404)
        ccu.rega.resume()
    assert read.result() is False


def test_reading_while_devices_come_and_go(ccu, rest):
    rf, switch = ccu["BidCos-RF"], ccu.home.at("RF00000001")
    room = f"/room/{ccu.home.rooms['Küche'].id}"
    paths = f"{STATE}/~pv", f"{SWITCH}/1/$MASTER", room, "/~query?~path=device/RF*1/*/*"

    def read():
        while rest.get("/device/LAST").status == 404:
            for path in paths:
                assert rest.get(path).status in (200, 404)

    with ThreadPoolExecutor() as pool:
        readers = [pool.submit(read) for _ in range(3)]
        for turn in range(60):
            rf.announce([switch])
            rf.send_events([("RF00000001:1", "STATE", True)])
            if turn % 2:
                rf.withdraw(switch)
        rf.call_back("newDevices", [{"ADDRESS": "LAST"}])
    for reader in readers:
        reader.result()


def test_a_flood_of_events_loses_no_device_and_leaves_no_outdated_value(ccu, service, rest):
    for overflow in 1, 2:
        block_notifications(ccu)
        ccu.home.set_values(("RF00000002:1", "LEVEL", n / 4096) for n in range(3100 + overflow))
        ccu.home.add_devices(samples.key(f"NEW{overflow}", "Key"))
        ccu.home.delete_device("RF00000003" if overflow == 1 else "NEW1")
        ccu["BidCos-RF"].flush()
        assert service.log.count(LOSS) == overflow

        ccu["HmIP-RF"].held.clear()
        ccu["HmIP-RF"].resume()
        rest.wait_for(f"/device/NEW{overflow}")
        until(lambda: abs(rest.read(f"{DIMMER}/1/LEVEL") * 4096 - 3099 - overflow) < 0.1)
    assert not {"RF00000003", "NEW1"} & set(rest.links("/device", "device"))


def test_waiting_announcements_take_bounded_memory(ccu, service, rest):
    block_notifications(ccu)
    for _ in range(2):
        ccu["BidCos-RF"].call_back("newDevices", [{}] * 40_000)
    ccu["BidCos-RF"].flush()
    ccu["HmIP-RF"].resume()
    assert LOSS in service.log


def test_an_event_waits_for_its_channel(ccu, rest):
    block_notifications(ccu)
    ccu["BidCos-RF"].send_events([("HMIP000001:1", "HUMIDITY", 99)])
    ccu["BidCos-RF"].flush()
    ccu["HmIP-RF"].resume()
    rest.wait_value(f"{THERMOSTAT}/HUMIDITY", 99)


def test_stops_quietly_in_the_middle_of_its_calls(ccu, service, rest):
    block_notifications(ccu)
    ccu.rega.hang()
    rest.write("/~vendor/refresh", True)
    ccu.rega.held.wait("script", count=3)
    with ThreadPoolExecutor() as pool:
        pool.submit(rest.get, "/device/HMIP000001/$MASTER")
        ccu["HmIP-RF"].held.wait("getParamsetDescription", "HMIP000001")
        service.stop()
    assert "Stopping notification handler" in service.log
    assert "|ERROR  |" not in service.log


def test_a_large_installation(ccu, service):
    meters = samples.add_installation(ccu.home, channels=1400)
    rest = service.configure(Logging={"Level": "INFO"}).start(brisk=True).rest
    # The largest work of all tests, which can take a loaded machine under a sanitizer a minute.
    patience = 4 * PATIENCE
    ccu["BidCos-RF"].wait_call("getParamsetDescription", f"{meters[-1].address}:3", timeout=patience)
    last = f"/device/{meters[-1].address}/3"
    rest.wait_for(f"{last}/VOLTAGE")
    until(lambda: rest.fetch(last)["title"] == meters[-1].channels[3].name, last, patience)

    # No path leads to the device with the empty address, so no link may either.
    assert "" not in rest.links("/device", "device")
    assert len(rest.fetch("/~query?~path=device/GEN*/[0-9]/POWER")) == 1400
    assert rest.fetch("/device/GEN0000009/0/STATE")["default"] is None
    assert "|ERROR" not in service.log and not ccu.errors
