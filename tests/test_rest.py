"""The REST interface as far as it needs no CCU: browsing, logins, CORS and the web UI."""

import json
from urllib.parse import quote

from harness import user

REQUESTS = "/~vendor/statistics/requests"


def test_browsing_query_and_exchange(service):
    rest = service.start().rest
    assert rest.fetch("/")["title"] == "Root"
    assert "~vendor" in rest.links("/", "domain")
    assert rest.links("/", "~service") == ["~exgdata", "~query"]
    assert rest.fetch("/~vendor")["serverVersion"] == "2.10.0"
    assert rest.get("/nosuch").error == (404, "Item not found at /: nosuch")

    found = rest.fetch("/~query?~path=~vendor/stat*/request*")
    assert sorted(entry["~path"] for entry in found) == [REQUESTS[:-1] + "Bytes", REQUESTS]

    exchange = {"writePVs": [{"path": REQUESTS, "pv": {"v": 1}}], "readPaths": [REQUESTS]}
    results = rest.put("/~exgdata", exchange).json
    assert results["writeErrors"][0]["code"] == 405
    assert results["readResults"][0]["pv"]["v"] == 7

    too_large = rest.put(f"{REQUESTS}/~pv", b" " * (2**20 + 1))
    assert too_large.error == (400, "Receiving of request failed: http: request body too large")


def test_diagnostics_show_the_latest_lines_cut_short(service):
    rest = service.start().rest
    for _ in range(260):
        rest.get("/nosuch")
    rest.get("/" + quote("ä" * 200))
    lines = rest.read("/~vendor/diagnostics")["Log"]
    assert len(lines) == 500
    warning = next(line for line in lines if line[1] == "WARNING")
    assert warning[2] == "kelo-handler"
    assert warning[3].endswith(("ä…", "ä\ufffd…"))


def test_logins(service):
    users = user("ann", "pw") | user("mqtt", "pw", Endpoint=2) | user("long", "x" * 72)
    users |= {"idle": user("idle", "pw")["idle"] | {"Active": False}}
    rest = service.configure(Users=users).start().rest

    refused = rest.get("/")
    assert (refused.status, refused.body) == (401, b"Unauthorized\n")
    challenge = 'Basic realm="Ostrel Kelo-Server", charset="UTF-8"'
    assert refused.headers["WWW-Authenticate"] == challenge
    assert "Authentication request failed" not in service.log

    wrong = [("ann", "no"), ("ann", "pw\0"), ("long", "x" * 73), ("mqtt", "pw"), ("idle", "pw")]
    for name, password in wrong:
        assert rest.login(name, password).get("/").status == 401
    assert service.log.count("Authentication request failed") == len(wrong)
    assert rest.login("ann", "pw").get("/").status == 200


def test_interface_is_open_while_no_user_is_active(service):
    service.configure(Users={"idle": user("idle", "pw")["idle"] | {"Active": False}}).start()
    assert service.rest.login("idle", "wrong").get("/").status == 200


def test_filter_restricts_process_values(service):
    users = user("ann", "pw", PVFilter="/~vendor/statistics/*", Endpoint=1)
    users |= user("bob", "pw", PVFilter="/*", Kind=3)
    rest = service.configure(Users=users).start().rest.login("ann", "pw")
    hidden = "/~vendor/diagnostics"

    assert rest.get(f"{REQUESTS}/~pv").status == 200
    assert rest.get(hidden).status == 200
    for path in (f"{hidden}/~pv", f"{hidden}/~hist", "/~vendor/statistics/../diagnostics/~pv"):
        assert rest.get(path).status == 403
    assert rest.try_write(hidden, 1).status == 403
    results = rest.put("/~exgdata", {"readPaths": [hidden, REQUESTS]}).json["readResults"]
    assert results[0]["error"]["code"] == 403 and "pv" in results[1]

    [warning] = [line for line in service.log.splitlines() if "not enforced" in line]
    assert warning.endswith("permission p of user bob is not enforced: Kind, PVFilter on MQTT")


def test_passwords_stay_out_of_the_log(service):
    service.configure(Logging={"Level": "TRACE"}, Users=user("bob", "pw")).start()
    rest = service.rest.login("bob", "pw")
    value = {"Users": {"ann": {"Password": "sesame"}}}
    rest.try_write("/~vendor/config", value)
    rest.get("/~vendor/config/~pv?writepv=" + quote(json.dumps(value)))
    rest.get("/~vendor/config/~pv?format=simple")
    rest.read("/~vendor/config")
    assert service.log.count("Response body") >= 2
    assert "sesame" not in service.log and "$2a$" not in service.log


def test_cors(service):
    service.configure(HTTP={"CORSOrigins": ["http://a"]}, Users=user("ann", "pw")).start()

    def preflight(origin, method):
        headers = {
            "Origin": origin,
            "Access-Control-Request-Method": method,
            "Access-Control-Request-Headers": "authorization, content-type",
        }
        return service.rest.with_headers(headers).request("OPTIONS", "/")

    allowed = preflight("http://a", "PUT")
    assert allowed.status == 200
    assert allowed.headers["Access-Control-Allow-Origin"] == "http://a"
    assert allowed.headers["Access-Control-Allow-Credentials"] == "true"
    for refused in (preflight("http://b", "PUT"), preflight("http://a", "DELETE")):
        assert "Access-Control-Allow-Origin" not in refused.headers
    challenge = service.rest.with_headers({"Origin": "http://a"}).get("/")
    assert (challenge.status, challenge.headers["Access-Control-Allow-Origin"]) == (401, "http://a")


def test_web_ui_needs_no_login(service):
    (service.folder / "webui").mkdir()
    (service.folder / "webui/index.html").write_text("<p>Hello")
    rest = service.configure(Users=user("ann", "pw")).start().rest
    assert rest.get("/ui/").body == b"<p>Hello"
    assert rest.get("/ui/..%2fostrel.cfg").status == 404
