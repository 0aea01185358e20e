"""Runs a stand-in CCU with the sample home until SIGTERM or SIGINT."""

import argparse
import itertools
import math
import signal
import sys
import threading
from contextlib import suppress

from . import samples
from .ccu import DEFAULT_INTERFACES, Ccu
from .interface import INTERFACES
from .wire.rpc import Fault, ProtocolError

_STOP_SIGNALS = {signal.SIGTERM, signal.SIGINT}
_RETRY_PERIOD = 0.2


def _parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="ccusim", description=__doc__)
    parser.add_argument("--address", required=True, help="the loopback address to bind")
    parser.add_argument(
        "--interfaces",
        nargs="+",
        choices=INTERFACES,
        default=DEFAULT_INTERFACES,
        metavar="NAME",
        help=f"some of {', '.join(INTERFACES)} (default: {' '.join(DEFAULT_INTERFACES)})",
    )
    parser.add_argument("--channels", type=int, metavar="N", help="add N generated channels")
    parser.add_argument(
        "--drift", type=float, metavar="SECONDS", help="change the thermostat's reading this often"
    )
    parser.add_argument(
        "--register", metavar="URL", help="register the logic layer there, as soon as it answers"
    )
    return parser.parse_args()


def _drift(ccu: Ccu, period: float, stopping: threading.Event) -> None:
    for step in itertools.count(1):
        if stopping.wait(period):
            return
        with suppress(KeyError):  # A client may have deleted the device.
            ccu.home.set_value(*samples.THERMOMETER, round(21.5 + 2 * math.sin(step / 5), 1))


def _register(ccu: Ccu, url: str, stopping: threading.Event) -> None:
    while not stopping.wait(_RETRY_PERIOD):
        with suppress(OSError, ProtocolError, Fault):
            ccu.logic.register(url)
            return


def main() -> None:
    arguments = _parse_arguments()
    signal.pthread_sigmask(signal.SIG_BLOCK, _STOP_SIGNALS)  # Before any thread, for `sigwait`.
    ccu = Ccu(arguments.address, interfaces=arguments.interfaces)
    if arguments.channels:
        samples.add_installation(ccu.home, arguments.channels)
    try:
        ccu.start()
    except OSError as error:
        sys.exit(f"ccusim: {error}")

    stopping = threading.Event()
    for task, setting in ((_drift, arguments.drift), (_register, arguments.register)):
        if setting:
            threading.Thread(target=task, args=(ccu, setting, stopping)).start()
    try:
        print(f"ccusim ready on {ccu.address}", flush=True)
        signal.sigwait(_STOP_SIGNALS)
    finally:
        stopping.set()
        ccu.stop()


if __name__ == "__main__":
    main()
