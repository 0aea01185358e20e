"""The stand-in CCU must be as unforgiving as a real one, or the tests built on it prove nothing."""

import io
import socket
import subprocess
import sys
import threading
from collections.abc import Iterator
from concurrent.futures import ThreadPoolExecutor
from contextlib import closing
from pathlib import Path

import pytest

import ccusim
from ccusim import Call, Ccu, Fault, Home, ProtocolError, hmscript, samples
from ccusim.wire import binrpc, http, xmlrpc
from ccusim.wire.client import Client
from harness import private_address

SWITCH = "RF00000001:1"


@pytest.fixture
def ccu() -> Iterator[Ccu]:
    threads = set(threading.enumerate())
    with Ccu(private_address()) as running:
        yield running
    assert set(threading.enumerate()) <= threads


@pytest.fixture
def peer(ccu: Ccu) -> Iterator[Ccu]:
    """A second CCU, whose logic layer is registered with the first one's BidCos-RF."""
    with Ccu(private_address(), Home(), interfaces=()) as running:
        running.logic.register(f"http://{ccu.address}:2001", f"http://{running.address}:1999", "id")
        running.logic.wait_device("RF00000003")
        yield running


@pytest.mark.parametrize(
    ("script", "output"),
    [
        ("Write(3*4+1); Write(9-4-1);", "156"),
        ("Write(5==5&&7==7); Write((5==5)&&(7==7));", "falsetrue"),
        ('Write(4+"4"); Write("4"+4); Write(4+0.9); Write(-0.25);', "8444-0.250000"),
        (r'Write("\t\"\\n\x20");', '\t"\\n\\x20'),
        ('! "; Write(1);\nWrite(2);\0Write(3);', "2"),
        (r'string s; foreach(s,"1 2\t\t3\t"){Write(s#";");}', "1 2;;3;"),
        ("if(0){Write(1);}elseif(!0){Write(2);}else{Write(3);}", "2"),
        ("var o=dom.GetObject(7); Write(o==null); Write(o.ID()); Write(1);", "falsenull"),
        ("var o=dom.GetObject(7); if(o&&o.ID()){Write(1);} Write(2);", "2"),
        ('var v=dom.GetObject("Outside"); v.State(99); Write(v.Value());', "99.000000"),
        ('Write(dom.GetObject("Intrusion").IsTypeOf(OT_VARDP));', "false"),
        (
            f'var p=dom.GetObject("BidCos-RF.{SWITCH}.STATE"); Write(p.Timestamp().ToInteger());'
            "p.State(1); Write(p.Value()#p.IsTypeOf(OT_DP));",
            "0truetrue",
        ),
        (
            f'var c=dom.GetObject("Kitchen light:1"); Write(c.Address()=="{SWITCH}");'
            "Write(dom.GetObject(c.ChnRoom()).Name());",
            "trueKüche",
        ),
    ],
)
def test_script_output(script: str, output: str) -> None:
    assert hmscript.run(script, samples.sample_home()).output == output


@pytest.mark.parametrize(
    "mistake",
    [
        "if(true){}else if(true){}",
        "if(true){} ! why\nelse{}",
        "if(true) Write(1);",
        'foreach(undeclared,"a"){}',
        "string a,b;",
        "Write(2.0e1);",
        "Write(1 ! why\n);",
        'Write("open);',
        "dom.Unknown();",
        "Write(1)",
    ],
)
def test_syntax_error_runs_nothing(mistake: str) -> None:
    outcome = hmscript.run(f"Write(0); {mistake}", Home())
    assert outcome.output == ""
    assert outcome.error.startswith("syntax error")


def test_script_port_appends_the_variables_and_ignores_chunked_scripts(ccu: Ccu) -> None:
    def post(request: bytes) -> bytes:
        with socket.create_connection((ccu.address, 8181), 10) as sock:
            sock.sendall(request)
            return http.read(sock.makefile("rb")).body

    head = b"<xml><exec>/a.exe</exec><sessionId></sessionId><httpUserAgent></httpUserAgent>"
    script = b'string s="<\\n"; WriteLine("\xfc");'
    assert post(http.request("", "/a.exe", script)) == b"\xfc\r\n" + head + b"<s>&lt;\n</s></xml>"
    chunked = b"POST /a.exe HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
    assert post(chunked + b"9\r\nWrite(1);\r\n0\r\n\r\n") == head + b"</xml>"


def test_xml_text_is_latin1_and_keeps_numeric_references() -> None:
    reply = b"<methodResponse><params>%s</params></methodResponse>"
    text = b"<param><value>\xfc&quot;&#34;\t\r\n</value></param>"
    assert xmlrpc.decode_reply(reply % text) == 'ü"&#34;\t\r\n'
    for malformed in (b"", b"<param><value><i4>2147483648</i4></value></param>"):
        with pytest.raises(ProtocolError):
            xmlrpc.decode_reply(reply % malformed)


@pytest.mark.parametrize(
    ("value", "body"),
    [
        (-2, "00000001 fffffffe"),
        ("ü", "00000003 00000001 fc"),
        (-1.0, "00000004 e0000000 00000001"),
        ({"a": [True]}, "00000101 00000001 00000001 61 00000100 00000001 00000002 01"),
    ],
)
def test_binrpc_bytes(value: object, body: str) -> None:
    content = bytes.fromhex(body)
    message = b"Bin\x01" + len(content).to_bytes(4, "big") + content
    assert binrpc.encode_reply(value) == message
    assert binrpc.read_reply(io.BytesIO(message)) == value
    with pytest.raises(ProtocolError):
        binrpc.read_reply(io.BytesIO(message[:-1]))


def test_registration_events_and_deletion_in_the_real_order(ccu: Ccu, peer: Ccu) -> None:
    logic = peer.logic
    logic.wait_call("newDevices")
    methods = [call.method for call in logic.calls.all()]
    assert methods == ["system.listMethods", "listDevices", "newDevices"]
    assert logic.follow_ups.all()[:3] == [
        Call("getParamsetDescription", ("RF00000001", "MASTER")),
        Call("getLinks", ("RF00000001:0", 0)),
        Call("getParamsetDescription", ("RF00000001:0", "VALUES")),
    ]

    logic.set_value(SWITCH, "STATE", True)
    logic.wait_value(SWITCH, "STATE", True)
    assert logic.call("ping", "me") == [True]
    logic.wait_call("event", "id", "CENTRAL", "PONG", "me")
    logic.wait_call("system.multicall", count=2)
    logic.put_master(SWITCH, {"DELAY": 2.5})
    assert logic.get_master(SWITCH)["DELAY"] == 2.5
    with pytest.raises(Fault):
        logic.set_value(SWITCH, "STATE", "on")

    logic.delete_device("RF00000001")
    logic.wait_deleted(SWITCH)
    ccu["BidCos-RF"].wait_call("reportValueUsage", SWITCH)
    assert SWITCH not in ccu.home and SWITCH not in peer.home


def test_cuxd_speaks_binrpc_in_both_directions(ccu: Ccu) -> None:
    ccu.logic.register(f"xmlrpc_bin://{ccu.address}:8701")
    ccu.logic.set_value("CUX0000001:1", "TEXT", "Grüße")
    ccu.logic.wait_value("CUX0000001:1", "TEXT", "Grüße")
    assert not ccu.errors


def test_hang_holds_calls_and_restart_forgets_clients(ccu: Ccu, peer: Ccu) -> None:
    rf = ccu["BidCos-RF"]
    with ThreadPoolExecutor() as pool:
        rf.hang()
        answered = pool.submit(peer.logic.get_value, SWITCH, "STATE")
        rf.held.wait("getValue")
        assert not answered.done()
        rf.resume()
        assert answered.result(10) is False

        peer.logic.hang()
        ccu.home.set_value(SWITCH, "STATE", True)
        peer.logic.held.wait("system.multicall")
        rf.hang()
        dropped = pool.submit(peer.logic.call, "listDevices")
        rf.held.wait("listDevices")
        rf.stop()
        assert isinstance(dropped.exception(10), OSError)
    rf.start()
    assert not rf.registrations
    assert peer.logic.get_value(SWITCH, "STATE") is True


def test_a_callback_that_finds_no_client_is_an_error_unless_the_client_is_away(
    ccu: Ccu, peer: Ccu
) -> None:
    rf, refused = ccu["BidCos-RF"], f"port 2001: calling http://{peer.address}:1999 failed: "
    refused += "ConnectionRefusedError(111, 'Connection refused')"
    peer.logic.stop()
    with ccu.client_away():
        ccu.home.set_value(SWITCH, "STATE", True)
        rf.flush()
    ccu.home.set_value(SWITCH, "STATE", False)
    rf.flush()
    assert (ccu.missed, ccu.errors) == ([refused], [refused])

    # A call under way when the client leaves is dropped with it.
    peer.logic.start()
    peer.logic.hang()
    ccu.home.set_value(SWITCH, "STATE", True)
    peer.logic.held.wait("system.multicall")
    with closing(Client(f"http://{ccu.address}:2001")) as leaving:
        leaving.call("init", f"http://{peer.address}:1999")
    assert not rf.registrations and ccu.errors == [refused]


def test_program_serves_a_large_installation_until_terminated() -> None:
    address = private_address()
    command = [sys.executable, "-m", "ccusim", "--address", address, "--channels", "1001"]
    command += ["--drift", "0.01", "--register", f"http://{address}:1/RPC3"]
    tools = Path(ccusim.__file__).parents[1]
    with subprocess.Popen(command, cwd=tools, stdout=subprocess.PIPE) as program:
        try:
            assert b"ready" in program.stdout.readline()
            with closing(Client(f"{address}:2001")) as client:
                descriptions = client.call("listDevices")
        finally:
            program.terminate()
        assert program.wait(10) == 0
    assert sum(entry["TYPE"] == "POWERMETER" for entry in descriptions) == 1001
    assert any(entry["ADDRESS"] == "" for entry in descriptions)
    assert any("VERSION" not in entry for entry in descriptions)
