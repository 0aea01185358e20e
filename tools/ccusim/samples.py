"""Ready-made devices and homes."""

from .home import Home
from .objects import EVENT, READ, WRITE, Channel, Device, Parameter
from .wire.rpc import Value

THERMOMETER = ("HMIP000001:1", "ACTUAL_TEMPERATURE")  # In the sample home.

_CHANNELS_PER_METER = 4

# Some interface processes send every key, also where it means nothing; that doubles a device list.
_IDLE_KEYS = {
    **dict.fromkeys(("AVAILABLE_FIRMWARE", "FIRMWARE", "GROUP", "INTERFACE", "SUBTYPE"), ""),
    **dict.fromkeys(("TEAM", "TEAM_TAG", "FIRMWARE_UPDATE_STATE", "CHILDREN"), ""),
    **dict.fromkeys(("RF_ADDRESS", "ROAMING", "RX_MODE", "UPDATABLE"), 0),
    "TEAM_CHANNELS": [],
}


def switch(address: str, name: str, interface: str = "BidCos-RF") -> Device:
    """Channel 1: STATE (BOOL) and the write-only ON_TIME (FLOAT)."""
    values = [
        Parameter("STATE", "BOOL", extra={"CONTROL": "SWITCH.STATE"}),
        Parameter("ON_TIME", "FLOAT", operations=WRITE, extra={"MAX": 86400.0, "UNIT": "s"}),
    ]
    return _device(name, "SWITCH", address, interface, values)


def dimmer(address: str, name: str, interface: str = "BidCos-RF") -> Device:
    """Channel 1: LEVEL (FLOAT, with a special value) and the read-only DIRECTION (ENUM)."""
    special = [{"ID": "OLD_LEVEL", "VALUE": 1.005}]
    values = [
        Parameter("LEVEL", "FLOAT", extra={"UNIT": "100%", "SPECIAL": special}),
        _reading("DIRECTION", "ENUM", 0, MAX=2, VALUE_LIST=["NONE", "UP", "DOWN"]),
    ]
    return _device(name, "DIMMER", address, interface, values)


def key(address: str, name: str, interface: str = "BidCos-RF") -> Device:
    """Channel 1: PRESS_SHORT and PRESS_LONG (ACTION)."""
    values = [
        Parameter(press, "ACTION", operations=WRITE | EVENT)
        for press in ("PRESS_SHORT", "PRESS_LONG")
    ]
    return _device(name, "KEY", address, interface, values)


def thermostat(address: str, name: str, interface: str = "HmIP-RF") -> Device:
    """Channel 1: SET_POINT_TEMPERATURE, ACTIVE_PROFILE; read-only ACTUAL_TEMPERATURE, HUMIDITY."""
    values = [
        _reading("ACTUAL_TEMPERATURE", "FLOAT", 21.5, MIN=-40.0, MAX=80.0, UNIT="°C"),
        _reading("HUMIDITY", "INTEGER", 45, MAX=100, UNIT="%"),
        Parameter("SET_POINT_TEMPERATURE", "FLOAT", 21.0, extra={"MAX": 30.5, "UNIT": "°C"}),
        Parameter("ACTIVE_PROFILE", "INTEGER", 1, extra={"MAX": 6}),
    ]
    return _device(name, "THERMOSTAT", address, interface, values)


def display(address: str, name: str, interface: str = "CUxD") -> Device:
    """Channel 1: TEXT (STRING), BRIGHTNESS (FLOAT) and ALIGNMENT (ENUM)."""
    values = [
        Parameter("TEXT", "STRING"),
        Parameter("BRIGHTNESS", "FLOAT", 0.5),
        Parameter("ALIGNMENT", "ENUM", extra={"MAX": 1, "VALUE_LIST": ["LEFT", "RIGHT"]}),
    ]
    return _device(name, "DISPLAY", address, interface, values)


def sample_home() -> Home:
    """Returns a small home with something of every kind."""
    home = Home()
    home.add_devices(
        switch("RF00000001", "Kitchen light"),
        dimmer("RF00000002", "Reading lamp"),
        key("RF00000003", "Doorbell"),
        thermostat("HMIP000001", "Thermostat"),
        display("CUX0000001", "Display"),
        thermostat("INT0000001", "Heating group", "VirtualDevices"),
    )
    home.add_room("Küche", "RF00000001:1", comment="Ground floor")
    home.add_room("Living room", "RF00000002:1", "HMIP000001:1")
    home.add_function("Light", "RF00000001:1", "RF00000002:1")
    home.add_function("Heating", "HMIP000001:1", "INT0000001:1")
    home.add_variable("Presence", "BOOL", True, value_name0="away", value_name1="at home")
    home.add_variable("Intrusion", "ALARM", False, value_name0="quiet", value_name1="triggered")
    home.add_variable("Mode", "ENUM", 0, value_list="Day;Night;Holiday")
    home.add_variable("Outside", "FLOAT", 8.5, minimum=-40.0, maximum=60.0, unit="°C")
    home.add_variable("Message", "STRING", "Welcome", description="Shown in the hall")
    home.add_program("All off", description="Switches every light off")
    return home


def add_installation(home: Home, channels: int, interface: str = "BidCos-RF") -> list[Device]:
    """Adds meters GEN0000000, GEN0000001, ... with that many channels in all, and returns them.

    Each channel has seven values, among them POWER (FLOAT) and COUNTER (INTEGER). As in a grown
    installation, some descriptions lack keys, and the Gateway, whose address is empty, is announced
    to clients that register afterwards.
    """
    meters = [
        _meter(number, min(_CHANNELS_PER_METER, channels - first), interface)
        for number, first in enumerate(range(0, channels, _CHANNELS_PER_METER))
    ]
    with home.locked():
        home.gateway.interface = interface
        home.add_devices(*meters)
    return meters


def _reading(name: str, kind: str, value: Value, **extra: Value) -> Parameter:
    return Parameter(name, kind, value, operations=READ | EVENT, extra=extra)


def _setting(name: str, kind: str, value: Value) -> Parameter:
    return Parameter(name, kind, value, operations=READ | WRITE)


def _device(name: str, kind: str, address: str, interface: str, values: list[Parameter]) -> Device:
    health = [_reading("UNREACH", "BOOL", False), _reading("LOWBAT", "BOOL", False)]
    settings = [_setting("TRANSMIT_TRY_MAX", "INTEGER", 6), _setting("DELAY", "FLOAT", 0.5)]
    channels = [
        Channel(f"{name}:0", "MAINTENANCE", values=health),
        Channel(f"{name}:1", kind, values=values, master=settings),
    ]
    master = [_setting("LOCAL_RESET_DISABLE", "BOOL", False)]
    return Device(
        name, f"SIM-{kind}", address, interface=interface, channels=channels, master=master
    )


def _meter(number: int, channel_count: int, interface: str) -> Device:
    name = f"Meter {number}"
    omit = ()
    if number % 10 == 9:
        omit = ("FIRMWARE", "FLAGS", "VERSION", "RF_ADDRESS", "DIRECTION", "UNIT", "DEFAULT", "MIN")
    channels = [
        Channel(
            f"{name}:{index}",
            "POWERMETER",
            values=_meter_values(omit),
            extra=dict(_IDLE_KEYS),
            omit=omit,
        )
        for index in range(channel_count)
    ]
    address = f"GEN{number:07}"
    return Device(name, "SIM-METER", address, interface=interface, channels=channels, omit=omit)


def _meter_values(omit: tuple[str, ...]) -> list[Parameter]:
    return [
        Parameter("STATE", "BOOL", omit=omit),
        Parameter("COUNTER", "INTEGER", extra={"MAX": 2**31 - 1}, omit=omit),
        *(
            _reading(quantity, "FLOAT", 0.0, MAX=100000.0)
            for quantity in ("POWER", "VOLTAGE", "CURRENT", "FREQUENCY", "ENERGY_COUNTER")
        ),
    ]
