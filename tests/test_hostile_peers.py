"""What a web page in the home network can make a browser send, and what a stranger can log."""

import base64
import http.client
import json
import re
import socket
import ssl
import xmlrpc.client
from contextlib import closing
from urllib.parse import quote

import pytest

from harness import PATIENCE, Mqtt, channel, device, until, user

STATE = "/device/RF00000001/1/STATE"
LEVEL = "/device/RF00000002/1/LEVEL"
PAGE = "http://page.example"
PANEL = "http://panel.example"
FIREFOX = "Mozilla/5.0 (X11; Linux x86_64; rv:153.0) Gecko/20100101 Firefox/153.0"
CHROMIUM = (
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/156.0.0.0 Safari/537.36"
)

# Headers by which a browser tells a page's request, each on its own or together.
FROM_BROWSERS = [
    {"Origin": PAGE},
    {"Sec-Fetch-Site": "cross-site"},
    {"Sec-Fetch-Site": "same-origin", "Origin": "null"},
    {"User-Agent": FIREFOX},
]

# What the two browsers send for a link or an image of a page that has dropped its Referer.
NAVIGATION = {
    "User-Agent": FIREFOX,
    "Accept": "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
    "Accept-Language": "de,en-US;q=0.7,en;q=0.3",
    "Accept-Encoding": "gzip, deflate",
    "Upgrade-Insecure-Requests": "1",
}
IMAGE = {
    "User-Agent": CHROMIUM,
    "Accept": "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8",
    "Accept-Encoding": "gzip, deflate",
    "Accept-Language": "de-DE,de;q=0.9",
}
CHROMIUM_NAVIGATION = {
    "User-Agent": CHROMIUM,
    "Accept": "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
    "Upgrade-Insecure-Requests": "1",
}
NAVIGATED = {"Sec-Fetch-Mode": "navigate", "Sec-Fetch-Dest": "document", "Sec-Fetch-User": "?1"}
FETCHED_IMAGE = {"Sec-Fetch-Mode": "no-cors", "Sec-Fetch-Dest": "image"}
SAME_SITE = {"Sec-Fetch-Site": "same-site"}
CROSS_SITE = {"Sec-Fetch-Site": "cross-site"}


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


# A GET with "writepv": its headers, whether it goes over HTTPS, and whether it is refused. Ostrel
# is at 127.0.0.1:{port} over HTTP and at localhost:{tls_port} over HTTPS; {other} is another port.
OWN_PAGE_TLS = {"Referer": "https://localhost:{tls_port}/ui/panel.html"}
WRITES = [
    (NAVIGATION, False, True),
    (IMAGE, False, True),
    (NAVIGATION | {"Referer": "http://127.0.0.1:{other}/"}, False, True),
    (IMAGE | {"Referer": "http://127.0.0.1:{other}/"}, False, True),
    (IMAGE | {"Referer": "http://localhost:{port}/"}, False, True),
    (IMAGE | {"Referer": f"{PAGE}/cat.html"}, False, True),
    (IMAGE | {"Referer": "http://localhost:{tls_port}/ui/panel.html"}, True, True),
    (IMAGE | FETCHED_IMAGE | SAME_SITE, True, True),
    (IMAGE | FETCHED_IMAGE | SAME_SITE | {"Referer": "https://localhost:{other}/"}, True, True),
    (NAVIGATION | NAVIGATED | CROSS_SITE, True, True),
    # A link of Ostrel's page to another site, which sent the browser back.
    (NAVIGATION | NAVIGATED | CROSS_SITE | OWN_PAGE_TLS, True, True),
    ({"User-Agent": CHROMIUM, "Accept": "*/*", "Origin": "null"}, False, True),
    ({"Origin": PAGE}, False, True),
    # A Referer names the page that began a chain of redirects, whichever sent the browser on.
    (NAVIGATION | {"Referer": "http://127.0.0.1:{port}/ui/panel.html"}, False, True),
    (IMAGE | OWN_PAGE_TLS, True, True),
    (IMAGE | {"Referer": f"{PANEL}/panel.html"}, False, True),
    (CHROMIUM_NAVIGATION | {"Referer": "http://127.0.0.1:{port}/"}, False, True),
    ({"Referer": "https://localhost:{tls_port}/"}, True, True),
    # What Firefox sends after a redirect that sets a Referrer-Policy, as for a typed address.
    (NAVIGATION | NAVIGATED | {"Sec-Fetch-Site": "none"}, True, True),
    ({"Sec-Fetch-Site": "none"}, True, True),
    ({"Sec-Fetch-Site": "none"} | OWN_PAGE_TLS, True, True),
    ({}, False, False),
    ({"User-Agent": "curl/8.5.0", "Accept": "*/*"}, False, False),
    ({"User-Agent": "Python-urllib/3.11", "Accept-Encoding": "identity"}, False, False),
    (NAVIGATION | {"Origin": "http://127.0.0.1:{port}"}, False, False),
    ({"User-Agent": CHROMIUM, "Origin": "https://localhost:{tls_port}"}, True, False),
    ({"User-Agent": CHROMIUM, "Origin": PANEL} | CROSS_SITE, True, False),
    (IMAGE | FETCHED_IMAGE | {"Sec-Fetch-Site": "same-origin"}, True, False),
]

REFUSAL = re.compile(
    r"Writing by GET refused for a browser's request \((no page named|origin [^)]*)\): "
    r"Write with PUT, or list the page's origin in HTTP\.CORSOrigins"
)


def test_browsers_write_by_get_only_for_pages_of_this_origin_or_listed_ones(ccu, service):
    # "*" lets every origin read, and none write by GET.
    service.configure(Users=user("ann", "pw"), HTTP={"CORSOrigins": [PANEL, "*"]})
    service.start(brisk=True).wait_log("Exploring ReGa DOM completed")
    rests = {False: service.rest.login("ann", "pw"), True: service.rest_tls.login("ann", "pw")}
    rests[False].wait_for(LEVEL)
    program = ccu.home.programs["All off"]
    rf = ccu["BidCos-RF"]
    ports = {"port": service.http_port, "tls_port": service.https_port}
    ports["other"] = next(port for port in range(8000, 8003) if port not in ports.values())

    written = []
    for number, (headers, tls, refused) in enumerate(WRITES):
        headers = {name: value.format(**ports) for name, value in headers.items()}
        level = number / 100
        reply = rests[tls].with_headers(headers).get(f"{LEVEL}/~pv?writepv={level}")
        if refused:
            assert reply.status == 403, (headers, tls, reply.body)
            assert REFUSAL.fullmatch(reply.error[1]), (headers, tls, reply.body)
        else:
            assert reply.status == 200, (headers, tls, reply.body)
            written.append(level)
    calls = rf.calls.find("setValue", "RF00000002:1", "LEVEL")
    assert [call.params[2] for call in calls] == written
    for named in "no page named", "origin null", f"origin {PAGE}":
        warning = f"Writing by GET refused for a browser's request ({named})"
        assert re.search(rf"Request from 127\.0\.0\.1:\d+: {re.escape(warning)}", service.log)

    navigation = rests[False].with_headers(NAVIGATION)
    path = f"/program/{program.id}/~pv?writepv=true"
    assert navigation.get(path).status == 403
    assert program.runs == 0
    assert rests[False].get(path).status == 200
    assert program.runs == 1

    eve = {"Users": user("ann", "pw") | user("eve", "pw")}
    config = "/~vendor/config/~pv?writepv=" + quote(json.dumps(eve))
    assert navigation.get(config).status == 403
    assert "eve" not in rests[False].read("/~vendor/config")["Users"]

    # A browser asks before it sends such a PUT, and the CORS filter answers.
    rests[False].with_headers(CROSS_SITE).write(LEVEL, 0.5)
    rf.wait_call("setValue", "RF00000002:1", "LEVEL", 0.5)


# A page that shows Ostrel's in a frame could have the user click there unseen. Entries that are no
# origin as a browser sends it, and those that would add to the header, name no page. Each port names
# only the listed origins of its own scheme: a browser lets an http: entry admit its https: twin too.
FRAMERS = [
    ([], "frame-ancestors 'self'", "frame-ancestors 'self'"),
    (
        [PANEL, f"{PANEL}:8080", "https://dash.example:8443"],
        f"frame-ancestors 'self' {PANEL} {PANEL}:8080",
        "frame-ancestors 'self' https://dash.example:8443",
    ),
    (
        ["*", "null", PANEL.upper(), f"{PANEL}/", f"{PANEL}; script-src *", f"{PANEL}\r\nX-Set: 1"],
        "frame-ancestors 'self'",
        "frame-ancestors 'self'",
    ),
]


@pytest.mark.parametrize("origins, policy, policy_tls", FRAMERS)
def test_only_pages_of_this_origin_and_listed_ones_may_frame_ostrel(
    service, origins, policy, policy_tls
):
    (service.folder / "webui").mkdir()
    (service.folder / "webui/links.html").write_text("<button>Off</button>")
    service.configure(Users=user("ann", "pw"), HTTP={"CORSOrigins": origins}).start()
    for rest, expected in (service.rest, policy), (service.rest_tls, policy_tls):
        ann = rest.login("ann", "pw")
        replies = [rest.get("/ui/links.html"), ann.get("/"), ann.get("/nosuch"), rest.get("/")]
        replies.append(rest.with_headers({"Origin": PANEL}).get("/ui/nosuch"))
        assert [reply.status for reply in replies] == [200, 200, 404, 401, 404]
        for reply in replies:
            assert reply.headers.get_all("Content-Security-Policy") == [expected], reply
            assert "X-Set" not in reply.headers

    # Also where no handler answers.
    context = ssl.create_default_context(cafile=service.folder / "cacert.pem")
    ports = [(service.http_port, False, policy), (service.https_port, True, policy_tls)]
    for port, tls, expected in ports:
        connection = socket.create_connection(("127.0.0.1", port), PATIENCE)
        if tls:
            connection = context.wrap_socket(connection, server_hostname="localhost")
        with connection:
            connection.sendall(b"nonsense\r\n\r\n")
            answer = connection.makefile("rb").read()
        assert answer.startswith(b"HTTP/1.1 400 "), tls
        assert f"\r\nContent-Security-Policy: {expected}\r\n".encode() in answer, tls


# Entries of HTTP.CORSOrigins, an Origin that a page sends, and whether that page may use the login.
# An entry counts as written, for the CORS check of a PUT as for a GET that writes.
LISTED = [
    ("http://panel.example:8080", "http://panel.example:8080", True),
    ("HTTP://UPPER.example:8080", "http://upper.example:8080", False),
    ("http://slash.example:8080/", "http://slash.example:8080", False),
    ("http://default.example:80", "http://default.example", False),
    ("https://tls.example:443", "https://tls.example", False),
    ("*", "http://any.example", False),
    # What sends the very text of the entry gets as far as that.
    ("HTTP://UPPER.example:8080", "HTTP://UPPER.example:8080", True),
]


def test_a_listed_origin_lets_a_page_write_by_put_and_by_get_alike(service):
    entries = list(dict.fromkeys(entry for entry, _, _ in LISTED))
    service.configure(Users=user("ann", "pw"), HTTP={"CORSOrigins": entries}).start()
    ann = service.rest.login("ann", "pw")
    config = "/~vendor/config/~pv"
    level = {"Logging": {"Level": "DEBUG"}}
    for entry, origin, allowed in LISTED:
        asked = {
            "Origin": origin,
            "Access-Control-Request-Method": "PUT",
            "Access-Control-Request-Headers": "authorization, content-type",
        }
        preflight = service.rest.with_headers(asked).request("OPTIONS", config)
        put = ann.with_headers({"Origin": origin}).put(config, {"v": level})
        # A browser lets the page go on, and read, only where the answer names it.
        for answer in preflight, put:
            named = answer.headers["Access-Control-Allow-Origin"] == origin
            credentials = answer.headers["Access-Control-Allow-Credentials"] == "true"
            assert (named and credentials) == allowed, (entry, origin, answer)

        page = ann.with_headers({"User-Agent": CHROMIUM, "Origin": origin})
        written = page.get(f"{config}?writepv=" + quote(json.dumps(level)))
        assert written.status == (200 if allowed else 403), (entry, origin, written.body)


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
