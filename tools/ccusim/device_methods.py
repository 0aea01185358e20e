"""The calls with which a client reads and changes the devices of one interface."""

from .home import Home
from .objects import READ, WRITE, Addressable, Parameter
from .process import unanswerable
from .wire.rpc import Call, Fault, Value

METHODS = (
    "deleteDevice",
    "getDeviceDescription",
    "getLinks",
    "getParamset",
    "getParamsetDescription",
    "getValue",
    "listDevices",
    "putParamset",
    "reportValueUsage",
    "setValue",
)


class DeviceMethods:
    """Answers METHODS for the devices of the named interface. Thread-safe."""

    def __init__(self, home: Home, interface: str) -> None:
        self._home = home
        self._interface = interface

    def descriptions(self) -> list[dict[str, Value]]:
        with self._home.locked():
            own = (d for d in self._home.devices.members if d.interface == self._interface)
            return [description for device in own for description in device.descriptions()]

    def dispatch(self, call: Call) -> Value:
        """Returns the call's result or raises Fault."""
        with self._home.locked():
            match call.method, *call.params:
                case "listDevices", *_:
                    return self.descriptions()
                case "getDeviceDescription", str(address):
                    return self._description(address)
                case "deleteDevice", str(address), int():
                    self._home.delete_device(self._at(address).address)
                case "getParamsetDescription", str(address), str(paramset):
                    parameters = self._paramset(address, paramset)
                    return {p.key: p.description(order) for order, p in enumerate(parameters)}
                case "getParamset", str(address), str(paramset):
                    parameters = self._paramset(address, paramset)
                    return {p.key: p.value for p in parameters if p.operations & READ}
                case "putParamset", str(address), str(paramset), dict(values):
                    self._put(address, paramset, values)
                case "getValue", str(address), str(key):
                    return self._parameter(address, "VALUES", key, READ).value
                case "setValue", str(address), str(key), value:
                    self._put(address, "VALUES", {key: value})
                case "getLinks", *_:
                    return []
                case "reportValueUsage", str(), str(), int():
                    return True
                case _:
                    raise unanswerable(call, METHODS)
        return ""

    def _at(self, address: str) -> Addressable:
        if address not in self._home or self._home.device_of(address).interface != self._interface:
            raise Fault(-2, "Unknown instance")
        return self._home.at(address)

    def _description(self, address: str) -> dict[str, Value]:
        target = self._at(address)
        device = self._home.device_of(address)
        return device.descriptions()[[device, *device.channels].index(target)]

    def _paramset(self, address: str, paramset: str) -> list[Parameter]:
        paramsets = self._at(address).paramsets()
        if paramset not in paramsets:
            raise Fault(-3, "Unknown paramset")
        return paramsets[paramset]

    def _parameter(self, address: str, paramset: str, key: str, operation: int) -> Parameter:
        parameter = next((p for p in self._paramset(address, paramset) if p.key == key), None)
        if not parameter:
            raise Fault(-5, "Unknown parameter")
        if not parameter.operations & operation:
            raise Fault(-6, "Operation not supported")
        return parameter

    def _put(self, address: str, paramset: str, values: dict[str, Value]) -> None:
        """Sets all values or none. Only the set VALUES raises events."""
        self._paramset(address, paramset)
        changes = {}
        for key, value in values.items():
            parameter = self._parameter(address, paramset, key, WRITE)
            changes[parameter] = _fitted(value, parameter)
        if paramset == "VALUES":
            self._home.set_values((address, p.key, value) for p, value in changes.items())
        else:
            for parameter, value in changes.items():
                parameter.value = value


def _fitted(value: Value, parameter: Parameter) -> Value:
    """Converts between the two kinds of number where nothing is lost, and refuses all else."""
    given, wanted = type(value), parameter.value_type
    if given is wanted or ({given, wanted} == {int, float} and value % 1 == 0):
        return wanted(value)
    raise Fault(-1, f"{parameter.key}: type error")
