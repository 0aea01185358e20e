"""System variables, programs and the refresh variable."""

REFRESH = "/~vendor/refresh"
TOO_LONG = "Text too long: its line in a reply would hold 66000 bytes, more than 65535"


def sysvar(ccu, name):
    return f"/sysvar/{ccu.home.variables[name].id}"


def program(ccu, name):
    return f"/program/{ccu.home.programs[name].id}"


def test_system_variables_of_all_types(ccu, rest):
    alarm_names = {"valueName0": "quiet", "valueName1": "triggered"}
    for name, kind, before, written, after, attributes in [
        ("Presence", "BOOL", True, False, False, {"valueName0": "away", "valueName1": "at home"}),
        ("Intrusion", "ALARM", False, True, True, alarm_names),
        ("Mode", "ENUM", 0, 2.9, 2, {"valueList": ["Day", "Night", "Holiday"]}),
        ("Outside", "FLOAT", 8.5, -1.5, -1.5, {"minimum": -40, "maximum": 60, "unit": "°C"}),
        ("Message", "STRING", "Welcome", "", "", {"description": "Shown in the hall"}),
    ]:
        path, variable = sysvar(ccu, name), ccu.home.variables[name]
        properties = rest.fetch(path)
        assert [link["rel"] for link in properties.pop("~links")] == ["sysvars", "~service"]
        for verb in "Get", "Set", "Status":
            assert properties.pop(f"mqtt{verb}Topic") == f"sysvar/{verb.lower()}/{variable.id}"
        common = {"identifier": str(variable.id), "title": name, "type": kind, "operations": 7}
        assert properties == common | {"unit": ""} | attributes

        assert rest.fetch(f"{path}/~pv") == {"ts": variable.timestamp * 1000, "v": before, "s": 0}
        rest.write(path, written)
        assert rest.read(path) == variable.value == after
    assert not ccu.errors


def test_hostile_texts_come_back_unchanged(ccu, rest):
    path = sysvar(ccu, "Message")
    for text in [
        '"); dom.GetObject("All off").ProgramExecute(); ("',
        "'single' \"double\" ^caret^",
        "C:\\new\\table\\",
        '\\"',
        "a\tb",
        "\nOK\r\nlast\r",
        "<xml><exec>",
        "x\n<xml><exec>/tclrega.exe</exec></xml>",
        "100% %0A %25 %",
        "{{.Value}} ! # + &amp;",
        " Grüße, ÿ\u00a0°\x07 ",
        "%" * 21_845,  # 65,535 bytes on its line in a reply, the most that a read takes.
    ]:
        rest.write(path, text)
        assert rest.read(path) == ccu.home.variables["Message"].value == text
    assert ccu.home.programs["All off"].runs == 0 and not ccu.errors


def test_failures_of_a_system_variable(ccu, rest):
    for name, value, status, message in [
        ("Presence", 1, 500, "Invalid type for BOOL/ALARM/ACTION: 1"),
        ("Mode", 1e19, 500, "Invalid type for INTEGER/ENUM: 1e+19"),
        ("Message", "5 €", 500, "Writing of object"),
        ("Message", "%" * 22_000, 400, f"failed: {TOO_LONG}"),
    ]:
        before = ccu.home.variables[name].value
        reply = rest.try_write(sysvar(ccu, name), value)
        assert reply.status == status and message in reply.error[1]
        assert ccu.home.variables[name].value == before

    path = sysvar(ccu, "Mode")
    ccu.home.remove(ccu.home.variables["Mode"])
    assert rest.get(f"{path}/~pv").status == rest.try_write(path, 1).status == 500


def test_programs_start(ccu, rest):
    path, all_off = program(ccu, "All off"), ccu.home.programs["All off"]
    expected = {"title": "All off", "active": True, "mqttSetTopic": f"program/set/{all_off.id}"}
    assert rest.fetch(path).items() >= expected.items()

    rest.write(path, False)
    assert rest.try_write(path, "true").error == (400, 'Expected type bool: "true"')
    assert all_off.runs == 0
    rest.write(path, True)
    assert all_off.runs == 1
    assert rest.fetch(f"{path}/~pv") == {"ts": all_off.last_run * 1000, "v": False, "s": 0}
    assert not ccu.errors


def test_refresh_finds_what_is_new_changed_and_gone(ccu, service, rest):
    home, gone = ccu.home, sysvar(ccu, "Mode")
    home.remove(home.variables["Mode"])
    home.variables["Outside"].description = "North side"
    home.add_variable("Level", "FLOAT")
    home.add_program("Wake up")
    home.at("RF00000002:1").name = ""
    attic = home.add_room("Attic", "RF00000002:1")

    assert rest.try_write(REFRESH, 1).error == (400, "Process value is not of type boolean")
    assert rest.put(f"{REFRESH}/~pv", {"v": 1, "s": 200}).status == 200
    rest.write(REFRESH, True)
    assert rest.read(REFRESH) is False
    for path in sysvar(ccu, "Level"), program(ccu, "Wake up"), f"/room/{attic.id}":
        rest.wait_for(path)

    assert rest.get(gone).status == 404
    assert rest.fetch(sysvar(ccu, "Outside"))["description"] == "North side"
    assert service.log.count("Updating system variable") == 1
    assert rest.fetch(f"{sysvar(ccu, 'Level')}/~pv") == {"ts": 0, "v": 0, "s": 100}
    assert f"/room/{attic.id}" in rest.links("/device/RF00000002/1", "room")
    assert rest.fetch("/device/RF00000002/1/LEVEL")["title"] == "LEVEL"
    assert not ccu.errors


def test_a_failed_exploration_keeps_the_items(ccu, service, rest):
    ccu.rega.stop()
    rest.write(REFRESH, True)
    service.wait_log("Retrieving of system variables from CCU failed")
    service.wait_log("Retrieving of progams from CCU failed")
    assert (len(rest.links("/sysvar", "sysvar")), len(rest.links("/program", "program"))) == (5, 1)
    assert rest.get(f"{program(ccu, 'All off')}/~pv").status == 500
