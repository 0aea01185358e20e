"""What a web page in the home network can make a browser send, and what a stranger can log."""

import base64
import http.client
import re
import ssl
import xmlrpc.client
from contextlib import closing

import pytest

from harness import PATIENCE, Mqtt, channel, device, until, user

STATE = "/device/RF00000001/1/STATE"
LEVEL = "/device/RF00000002/1/LEVEL"
PAGE = "http://page.example"
PANEL = "http://panel.example"

# Headers by which a browser tells a page's request, each on its own or together.
FROM_BROWSERS = [
    {"Origin": PAGE},
    {"Sec-Fetch-Site": "cross-site"},
    {"Sec-Fetch-Site": "same-origin", "Origin": "null"},
]


def post_call(service, path, method, params, headers, tls):
    body = xmlrpc.client.dumps(params, method).encode()
    if tls:
        context = ssl.create_default_context(cafile=service.folder / "cacert.pem")
        connection = http.client.HTTPSConnection(
            "localhost", service.https_port, timeout=PATIENCE, context=context
        )
    else:
        connection = http.client.HTTPConnection("127.0.0.1", service.http_port, PATIENCE)
    with closing(connection):
        connection.request("POST", path, body, {"Content-Type": "text/plain"} | headers)
        response = connection.getresponse()
        return response.status, response.read()


def test_calls_from_browsers_are_refused_before_they_are_read(ccu, service, virtual):
    virtual.start(device("V", channel("STATIC_SWITCH")))
    rest = service.rest
    rest.wait_for(STATE)
    assert rest.read(STATE) is False
    calls = [
        ("/RPC3", "setValue", ("V:1", "STATE", True)),
        ("/RPC3", "deleteDevice", ("V", 0)),
        ("/RPC2", "event", ("Test-BidCos-RF", "RF00000001:1", "STATE", True)),
    ]
    event = "event received: Test-BidCos-RF, RF00000001:1, STATE, true"
    refused = 0
    for path, method, params in calls:
        for headers in FROM_BROWSERS:
            for tls in False, True:
                reply = post_call(service, path, method, params, headers, tls)
                assert reply == (403, b"Calls from browsers are refused\n"), (path, headers, tls)
                refused += 1

    log = service.log
    assert log.count("|WARNING|xmlrpc-server  |Call from a browser refused") == refused
    refusal = rf"Call from a browser refused: address 127\.0\.0\.1:\d+, origin {PAGE}\n"
    assert re.search(refusal, log)
    assert "origin unknown\n" in log and "origin null\n" in log
    assert event not in service.log
    assert rest.read("/virtdev/V/1/STATE") is False
    assert "V" in virtual.saved()

    # As the CCU sends them.
    for path, method, params in calls:
        status, body = post_call(service, path, method, params, {}, tls=False)
        assert status == 200 and b"<fault>" not in body, (path, body)
    service.wait_log(event)
    rest.wait_value(STATE, True)
    until(lambda: "V" not in virtual.saved(), "the device's removal from the file")


# Headers of a GET with "writepv", and whether it is refused.
WRITES = [
    ({}, False),
    ({"Sec-Fetch-Site": "cross-site"}, True),
    ({"Sec-Fetch-Site": "cross-site", "Origin": PAGE}, True),
    ({"Sec-Fetch-Site": "cross-site", "Referer": f"{PAGE}/cat.html"}, True),
    ({"Origin": PAGE}, True),
    ({"Referer": f"{PAGE}/cat.html"}, True),
    ({"Origin": "null"}, True),
    ({"Sec-Fetch-Site": "same-origin", "Origin": "http://127.0.0.1:{port}"}, False),
    ({"Sec-Fetch-Site": "same-site", "Referer": "http://other.example/"}, False),
    ({"Sec-Fetch-Site": "none"}, False),
    ({"Referer": "http://127.0.0.1:{port}/ui/"}, False),
    ({"Sec-Fetch-Site": "cross-site", "Origin": PANEL}, False),
    ({"Sec-Fetch-Site": "cross-site", "Referer": f"{PANEL}/panel.html"}, False),
]


def test_pages_of_other_sites_may_not_write_by_get(ccu, service):
    service.configure(Users=user("ann", "pw"), HTTP={"CORSOrigins": [PANEL]})
    service.start(brisk=True).wait_log("Exploring ReGa DOM completed")
    rest = service.rest.login("ann", "pw")
    rest.wait_for(LEVEL)
    program = ccu.home.programs["All off"]
    rf = ccu["BidCos-RF"]

    written = []
    for number, (headers, refused) in enumerate(WRITES):
        headers = {name: value.format(port=service.http_port) for name, value in headers.items()}
        level = number / 100
        reply = rest.with_headers(headers).get(f"{LEVEL}/~pv?writepv={level}")
        if refused:
            status, message = reply.error
            assert status == 403, headers
            assert message.startswith("Writing by GET refused for a page of another site"), headers
        else:
            assert reply.status == 200, (headers, reply.body)
            written.append(level)
    calls = rf.calls.find("setValue", "RF00000002:1", "LEVEL")
    assert [call.params[2] for call in calls] == written

    path = f"/program/{program.id}/~pv?writepv=true"
    assert rest.with_headers({"Sec-Fetch-Site": "cross-site"}).get(path).status == 403
    assert program.runs == 0
    assert rest.get(path).status == 200
    assert program.runs == 1

    # A browser asks before it sends such a PUT, and the CORS filter answers.
    rest.with_headers({"Sec-Fetch-Site": "cross-site"}).write(LEVEL, 0.5)
    rf.wait_call("setValue", "RF00000002:1", "LEVEL", 0.5)


def test_the_documented_filter_covers_values_but_no_settings(ccu, service):
    users = user("panel", "pw", Endpoint=1, PVFilter="/device/*/*/[^$]*")  # As the docs give it.
    service.configure(Users=users).start(brisk=True)
    rest = service.rest.login("panel", "pw")
    rest.wait_for(LEVEL)
    rest.write(LEVEL, 0.3)
    for path in "/device/RF00000001/1/$MASTER", "/device/RF00000001/$MASTER", "/sysvar":
        assert rest.try_write(path, {"DELAY": 7}).status == 403, path
    assert not ccu["BidCos-RF"].calls.find("putParamset")


# Names that would move a terminal's cursor, rewrite its last line and set its title.
HOSTILE = [
    "\x1b[1A\x1b[2K\x1b[32mINFO   |mqtt-server    |(sensor1) Connection established",
    "\x1b]0;owned\x07\u009b2J\r\0",
]
CONTROLS = re.compile("[\x00-\x08\x0b-\x1f\x7f-\x9f]")


def test_names_of_strangers_reach_the_log_escaped(service):
    service.configure(Users=user("ann", "pw")).start()
    for name in HOSTILE:
        with pytest.raises(ConnectionRefusedError):
            Mqtt(service.mqtt_port, login=(name, "pw"))
        assert service.rest.login(name, "pw").get("/").status == 401
    token = base64.b64encode(b"\x9b\xc2:pw").decode()
    assert service.rest.with_headers({"Authorization": f"Basic {token}"}).get("/").status == 401

    service.wait_log("Authentication of user", count=2)
    log = service.log
    assert not CONTROLS.search(log)
    escaped = r"user \x1b[1A\x1b[2K\x1b[32mINFO   |mqtt-server    |(sensor1) Connection established"
    assert log.count(escaped) == 2
    assert log.count(r"user \x1b]0;owned\a\u009b2J\r\x00") == 2
    assert "user \\x9b\\xc2\n" in log
    lines = service.rest.login("ann", "pw").read("/~vendor/diagnostics")["Log"]
    assert not any(CONTROLS.search(part) for line in lines for part in line)
