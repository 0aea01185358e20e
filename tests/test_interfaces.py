"""Waiting for the CCU, and staying registered with its interface processes."""

import socket

import pytest

from harness import PATIENCE

ANSWER = 30  # Seconds that the brisk program waits for a callback after a ping.


def test_waits_for_regahss(ccu, service):
    ccu.stop()
    service.start(brisk=True).wait_log("ReGaHss not reachable")
    assert "Creating interface client" not in service.log
    url = f"http://{ccu.address}:8181/tclrega.exe"
    assert f'ReGaHss not reachable at CCU.Address "{ccu.address}": HTTP request failed on {url}: ' in (
        service.log
    )
    ccu.start()
    ccu.wait_registered()
    assert service.log.count("ReGaHss not reachable") == 1


def test_registers_takes_callbacks_and_deregisters(ccu, service):
    xml_url = f"http://127.0.0.1:{service.http_port}/RPC2"
    bin_url = f"xmlrpc_bin://127.0.0.1:{service.binrpc_port}"
    service.start()
    ccu.wait_registered()
    ccu["HmIP-RF"].wait_call("init", xml_url, "Test-HmIP-RF")
    ccu["CUxD"].wait_call("init", bin_url, "CUxD")
    assert [call.method for call in ccu["CUxD"].calls.all()][0] == "listDevices"

    ccu.home.set_value("RF00000001:1", "STATE", True)
    ccu.home.set_value("CUX0000001:1", "TEXT", "Küche")
    ccu["BidCos-RF"].call_back("updateDevice", "RF00000001", 0)
    ccu.flush()
    assert "event received: Test-BidCos-RF, RF00000001:1, STATE, true" in service.log
    assert "event received: CUxD, CUX0000001:1, TEXT, Küche" in service.log
    service.wait_log("Exploring ReGa DOM completed")

    service.stop()
    assert not any(interface.registrations for interface in ccu.interfaces.values())
    assert not ccu.errors
    assert "|ERROR" not in service.log and "|WARNING" not in service.log


def test_pings_after_silence_and_registers_again_after_a_restart(ccu, service):
    service.start(brisk=True)
    ccu["BidCos-RF"].wait_call("ping", "Test-BidCos-RF-Ping", count=2)
    ccu["CUxD"].wait_call("ping", "CUxD-Ping", count=2)
    assert "timed out" not in service.log

    ccu.restart()
    ccu.wait_registered(timeout=ANSWER + PATIENCE)
    assert "CCU interface BidCos-RF timed out" in service.log


@pytest.mark.parametrize("process, method", [("rega", "script"), ("CUxD", "listDevices")])
def test_stops_while_the_start_waits_for_a_hanging_ccu(ccu, service, process, method):
    hanging = ccu.rega if process == "rega" else ccu[process]
    hanging.hang()
    service.start()
    hanging.held.wait(method)
    service.stop()


def test_tries_to_deregister_from_a_hanging_ccu(ccu, service):
    service.start(brisk=True)
    ccu.wait_registered()
    ccu.hang()
    ccu["BidCos-RF"].held.wait("ping")
    service.stop()
    for interface in ccu.interfaces.values():
        assert interface.held.find("init", where=lambda call: len(call.params) == 1)


def test_callback_port_in_use(ccu, service):
    with socket.create_server(("127.0.0.1", 0)) as other:
        assert service.configure(BINRPC={"Port": other.getsockname()[1]}).spawn().wait() == 1
    assert "Listen on address" in service.log.splitlines()[-1]
