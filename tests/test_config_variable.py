"""Reading and changing the configuration through the object tree."""

from harness import until, user

CONFIG = "/~vendor/config"


def test_what_was_read_can_be_written_back_and_reaches_the_file(service):
    service.configure(Users=user("ann", "pw"), MQTT={"Bridge": {"Password": "remote"}})
    rest = service.start(brisk=True).rest.login("ann", "pw")
    config = rest.read(CONFIG)
    assert config["MQTT"]["Bridge"]["Password"] == ""

    config["CCU"] |= {"Interfaces": ["bidcosrf"], "InitID": "ignored"}
    config["Logging"]["Level"] = "t"
    config["Users"]["bob"] = {"Identifier": "bob", "Active": True, "Password": "new"}
    channel = {"Kind": "MQTT_SWITCH", "MasterParamset": {"TOPIC": "a"}}
    device = {"Address": "V1", "HMType": "T", "Channels": [channel]}
    config["VirtualDevices"] |= {"NextSerialNo": 2.9, "Devices": {"V1": device}}
    rest.write(CONFIG, config)

    until(lambda: "bob" in service.config["Users"])
    saved = service.config
    assert (saved["CCU"]["Interfaces"], saved["CCU"]["InitID"]) == (["BidCosRF"], "Test")
    assert saved["Logging"]["Level"] == "TRACE" and "|TRACE  |" in service.log
    assert saved["MQTT"]["Bridge"]["Password"] == "remote"
    assert saved["Users"]["bob"]["Password"] == ""
    assert list(saved["Users"]["ann"]["Permissions"]) == ["all"]
    assert saved["VirtualDevices"] == {"Enable": False, "NextSerialNo": 2, "Devices": {"V1": device}}
    assert rest.get("/").status == rest.login("bob", "new").get("/").status == 200


def test_a_refused_write_changes_nothing(service):
    def users(**fields):
        entry = {"Identifier": "ann", "Active": True} | fields
        return {"CCU": {"Interfaces": ["CUxD"]}, "Users": {"ann": entry}}

    def devices(serial_no=0, **channel):
        device = {"Address": "V1", "HMType": "T", "Channels": [channel]}
        return {"VirtualDevices": {"Enable": True, "NextSerialNo": serial_no, "Devices": {"V1": device}}}

    rest = service.start().rest
    before = rest.read(CONFIG)
    for value, message in [
        (None, "not a map"),
        ({"CCU": {}}, "field not found: Interfaces"),
        ({"CCU": {"Interfaces": [1]}}, "not a string"),
        (users(Active="yes"), "not a bool"),
        (users(Identifier="Ann"), "User identifier mismatches: Ann"),
        (users(), "No password provided for user: ann"),
        (users(Password="x" * 73), "Invalid password for user ann"),
        ({"Logging": {"Level": "loud"}}, "Invalid logging level: loud"),
        (devices(serial_no=1e19), "not an int64"),
        (devices(Kind="static_key"), "invalid channel kind identifier"),
        (devices(Kind="STATIC_KEY"), "field not found: MasterParamset"),
    ]:
        status, text = rest.try_write(CONFIG, value).error
        assert status == 400 and text.startswith(f"Configuration update failed: {message}")
    assert rest.read(CONFIG) == before


def test_a_failed_write_sets_the_level_only_where_the_level_comes_first(service):
    service.configure(Logging={"Level": "INFO"})
    rest = service.start().rest
    bad_users = {"ann": {"Identifier": "ann", "Active": True}}
    bad_devices = {"Enable": True, "Devices": {}}
    for failing, level in [({"Users": bad_users}, "INFO"), ({"VirtualDevices": bad_devices}, "TRACE")]:
        assert rest.try_write(CONFIG, {"Logging": {"Level": "TRACE"}} | failing).status == 400
        rest.get("/")  # Logged at TRACE, if that level is in effect.
        assert ("|TRACE  |" in service.log) == (level == "TRACE")
        assert rest.read(CONFIG)["Logging"]["Level"] == "INFO"
