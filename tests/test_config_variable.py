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

    twice = {"Address": "V1", "HMType": "T", "Channels": []}
    rest = service.start().rest
    before = rest.read(CONFIG)
    for value, message in [
        (None, "not a map"),
        ({"CCU": {}}, "field not found: Interfaces"),
        ({"ccu": {"interfaces": [1]}}, "json: CCU.Interfaces.0 is not a string"),
        (users(Active="yes"), "json: Users.ann.Active is not a boolean"),
        (users(Identifier="Ann"), "User identifier mismatches: Ann"),
        (users(), "No password provided for user: ann"),
        (users(Password="x" * 73), "Invalid password for user ann"),
        ({"Logging": {"Level": "loud"}}, "Invalid logging level: loud"),
        (
            {"Logging": {"Level": "INFO"}, "LOGGING": {"Level": "TRACE"}},
            'json: Logging is given twice, as "LOGGING" and "Logging"',
        ),
        (devices(serial_no=1e19), "json: VirtualDevices.NextSerialNo is beyond a 64-bit integer"),
        (devices(Kind="static_key", MasterParamset={}), "invalid channel kind identifier"),
        (devices(Kind="STATIC_KEY"), "field not found: MasterParamset"),
        (
            {"VirtualDevices": {"Enable": True, "NextSerialNo": 0, "Devices": {"b": twice, "a": twice}}},
            'Virtual devices "a" and "b" have the same Address "V1"',
        ),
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


def test_a_write_matches_keys_as_the_file_does(service):
    service.configure(Logging={"Level": "INFO"})
    rest = service.start().rest
    channel = {"kind": "STATIC_KEY", "masterparamset": {"X": 1}}
    entry = {"address": "V1", "hmType": "T", "CHANNELS": [channel]}
    rest.write(
        CONFIG,
        {
            "ccu": {"INTERFACES": ["cuxd"]},
            "users": {"ann": {"identifier": "ann", "active": True, "password": "pw"}},
            "logging": {"level": "trace"},
            "virtualDevices": {"enable": False, "nextserialno": 3, "devices": {"key": entry}},
        },
    )
    rest = rest.login("ann", "pw")
    assert rest.get("/").status == 200 and "|TRACE  |" in service.log

    until(lambda: "ann" in service.config.get("Users", {}))
    saved = service.config
    assert (saved["CCU"]["Interfaces"], saved["Logging"]["Level"]) == (["CUxD"], "TRACE")
    channels = [{"Kind": "STATIC_KEY", "MasterParamset": {"X": 1}}]
    device = {"Address": "V1", "HMType": "T", "Channels": channels}
    assert saved["VirtualDevices"] == {"Enable": False, "NextSerialNo": 3, "Devices": {"key": device}}
    assert rest.read(CONFIG)["VirtualDevices"] == saved["VirtualDevices"]


# A salt alone, a hash with more behind it, a character of the salt and one of the checksum that
# bcrypt would change, a cost too low, and no bcrypt hash at all.
FOREIGN = "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"  # Of "U*U", by another tool.
REFUSED = [
    "not a hash",
    FOREIGN[:29],
    FOREIGN + "x",
    FOREIGN[:28] + "C" + FOREIGN[29:],
    FOREIGN[:-1] + "X",
    FOREIGN.replace("$05$", "$03$"),
    "abJnggxhB/yWI",
]


def test_a_user_whom_no_login_could_match_is_refused_and_warned_of_in_the_file(service):
    broken = {"Identifier": "old", "Active": True, "EncryptedPassword": REFUSED[0]}
    service.configure(Users=user("ann", "pw") | {"old": broken})
    rest = service.start().rest.login("ann", "pw")
    warning = "|WARNING|main           |User old cannot log in, as its EncryptedPassword is refused: "
    assert service.log.count(warning) == 1
    before = rest.read(CONFIG)

    for hash in REFUSED:
        entry = {"Identifier": "bob", "Active": True, "EncryptedPassword": hash}
        users = {"ann": before["Users"]["ann"], "bob": entry}
        status, text = rest.try_write(CONFIG, {"Users": users}).error
        assert (status, text.split(": bcrypt: ")[0]) == (
            400,
            "Configuration update failed: Invalid EncryptedPassword for user bob",
        ), hash
    assert rest.read(CONFIG) == before

    entry = {"Identifier": "ann", "Active": True, "EncryptedPassword": FOREIGN}
    rest.write(CONFIG, {"Users": {"ann": entry}})
    rest = rest.login("ann", "U*U")
    assert rest.get("/").status == 200
    service.stop()
    service.start()
    assert rest.get("/").status == 200 and rest.login("ann", "pw").get("/").status == 401
