"""Command line, configuration file, certificates, log and exit codes."""

import errno
import json
import os
import re
import resource
import signal
import socket
import ssl
import subprocess
from pathlib import Path

import pytest
from harness import PATIENCE, listens, read_only, until, user


@pytest.mark.parametrize(
    "arguments, code, output",
    [
        (["-h"], 0, "usage of ostrel:\n  -config file"),
        (["--verbose"], 2, "usage of ostrel:"),
        (["-config"], 2, "usage of ostrel:"),
        (["-config", "a"], 1, "|ERROR  |main           |Opening of configuration file a failed: "),
        (["other", "--config=b"], 1, "Opening of configuration file b failed: "),
        (["-config=stderr.txt"], 1, "Reading of configuration file stderr.txt failed: "),
    ],
)
def test_command_line(service, arguments, code, output):
    assert service.spawn(*arguments).wait() == code
    assert output in service.log
    assert "Shutting down" not in service.log


@pytest.mark.parametrize(
    "sections, message",
    [
        ({"Logging": {"FilePath": "no/such"}}, "Opening log file failed: "),
        ({"Certificates": {"CAKeyFile": "x"}}, "No certificate files found and auto generation"),
        (
            {"Certificates": {"AutoGenerate": True, "CAKeyFile": "ca.key"}},
            "Certificates cannot be generated, as these settings are empty: Certificates.CACertFile, "
            "Certificates.ServerCertFile, Certificates.ServerKeyFile",
        ),
        (
            {"Certificates": {"ServerCertFile": "cert", "ServerKeyFile": "ostrel.cfg"}},
            "Missing certificate file: cert",
        ),
        ({"Certificates": {"ServerCertFile": "ostrel.cfg/x"}}, "Accessing file ostrel.cfg/x"),
        (
            {"Certificates": {"ServerCertFile": "ostrel.cfg", "ServerKeyFile": "ostrel.cfg"}},
            "Running HTTPS server failed: ",
        ),
        ({"MQTT": {"WebSocketPath": "/ui/"}}, "HTTP path is already in use: /ui/"),
    ],
)
def test_failed_start(service, sections, message):
    assert service.configure(**sections).spawn().wait() == 1
    *_, before_last, last = service.log.splitlines()
    assert before_last.endswith("|Shutting down")
    assert f"|ERROR  |main           |{message}" in last


@pytest.mark.parametrize(
    "section, key, server",
    [
        ("HTTP", "Port", "HTTP"),
        ("HTTP", "PortTLS", "HTTPS"),
        ("MQTT", "Port", "MQTT"),
        ("MQTT", "PortTLS", "Secure MQTT"),
    ],
)
def test_port_in_use(service, section, key, server):
    with socket.create_server(("127.0.0.1", 0)) as other:
        assert service.configure(**{section: {key: other.getsockname()[1]}}).spawn().wait() == 1
    assert f"Running {server} server failed: " in service.log.splitlines()[-1]


def pending(pid, signal_number):
    """Whether the process has yet to take the signal."""
    status = Path(f"/proc/{pid}/status").read_text()
    mask = next(line.split()[1] for line in status.splitlines() if line.startswith("ShdPnd:"))
    return int(mask, 16) >> (signal_number - 1) & 1 == 1


def open_for_writing(pipe):
    """The pipe's writing end once a reader has opened it, else None."""
    try:
        return os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
    except OSError as error:
        if error.errno != errno.ENXIO:
            raise
        return None


def test_a_failure_after_the_stop_signal_is_reported(service):
    # A pipe for the CCU's interface list holds up the start-up while the signal comes. Then the
    # virtual devices cannot have the path that the web socket took.
    os.mkfifo(service.interface_list)
    service.configure(VirtualDevices={"Enable": True}, MQTT={"WebSocketPath": "/RPC3"}).spawn()
    service.wait_log("Starting virtual devices")
    service.process.send_signal(signal.SIGTERM)
    until(lambda: not pending(service.process.pid, signal.SIGTERM), "the signal to be taken")
    os.close(until(lambda: open_for_writing(service.interface_list), "the list to be read"))
    assert service.wait() == 1
    *_, before_last, last = service.log.splitlines()
    assert before_last.endswith("|Shutting down")
    assert last.endswith("|ERROR  |main           |HTTP path is already in use: /RPC3")


def test_defaults_and_hashes_are_saved_once(service):
    config = {key.lower(): value for key, value in service.config.items()}
    config |= {"host": {}, "users": user("admin", "open <sesame>")}
    service.config_file.write_text(json.dumps(config))
    service.config_file.chmod(0o640)
    service.start().wait_log("Configuration saved to file: ostrel.cfg")

    text = service.config_file.read_text()
    assert text.startswith('{\n  "CCU": {\n    "Address"') and text.endswith("}\n")
    assert "sesame" not in text + service.log
    assert service.config["Users"]["admin"]["EncryptedPassword"].startswith("$2a$04$")
    assert service.config["Host"]["Name"] == socket.gethostname()
    assert service.config["HTTP"]["WebUIDir"] == "webui"
    assert service.config["MQTT"]["WebSocketPath"] == "/ws-mqtt"
    assert service.config_file.stat().st_mode & 0o777 == 0o640
    service.stop(signal.SIGINT)

    service.start()
    assert service.rest.login("admin", "open <sesame>").get("/").status == 200
    service.stop()
    assert "Configuration saved" not in service.log
    assert "Generating certificates" not in service.log


def test_a_failed_last_save_loses_nothing_and_fails_the_stop(service):
    service.start().stop()
    service.configure(CCU={"InitID": "x" * 100_000}, Logging={"Level": "ERROR"})
    before = service.config_file.read_bytes()

    def fill_disk():
        resource.setrlimit(resource.RLIMIT_FSIZE, (50_000, 50_000))

    service.spawn(preexec_fn=fill_disk, restore_signals=False)
    until(lambda: listens(service.http_port))
    service.rest.write("/~vendor/config", {"HTTP": {"WebUIDir": "other"}})
    service.process.send_signal(signal.SIGTERM)
    assert service.wait(timeout=10) == 1
    assert "|ERROR  |main           |Writing of configuration file ostrel.cfg failed: " in service.log
    assert "file too large" in service.log
    assert service.config_file.read_bytes() == before


def test_what_ostrel_fills_in_and_cannot_save_fails_no_stop(service):
    """A file shaped like the example lacks defaults, and may be kept read-only."""
    folder = service.folder / "conf"
    folder.mkdir()
    config_file = folder / "ostrel.cfg"
    config_file.write_text(json.dumps(service.config | {"Users": user("admin", "pw")}))
    before = config_file.read_bytes()
    warning = (
        "|WARNING|rtcfg          |Writing of configuration file conf/ostrel.cfg failed, so the "
        "values filled in apply only while Ostrel runs and the file keeps a password in clear "
        "text: "
    )
    with read_only(config_file, folder):
        service.start("-config", "conf/ostrel.cfg", brisk=True)
        service.wait_log(warning)
        assert service.rest.login("admin", "pw").get("/").status == 200
        service.stop()
        assert service.log.count(warning) == 1
        assert not re.search(r"\|ERROR  \|.*configuration file", service.log)

        # What was answered with success and is lost fails the stop.
        service.start("-config", "conf/ostrel.cfg", brisk=True)
        service.rest.login("admin", "pw").write("/~vendor/config", {"Logging": {"Level": "INFO"}})
        service.wait_log("|ERROR  |rtcfg          |Writing of configuration file conf/ostrel.cfg")
        service.process.send_signal(signal.SIGTERM)
        assert service.wait(timeout=10) == 1
        last = service.log.splitlines()[-1]
        assert "|ERROR  |main           |Writing of configuration file conf/ostrel.cfg failed: " in last
    assert config_file.read_bytes() == before


def test_curl_trusts_the_generated_certificates(service):
    service.start()
    url = f"https://localhost:{service.https_port}/~vendor"
    curl = ["curl", "--silent", "--noproxy", "*", url]
    trusted = subprocess.run([*curl, "--cacert", service.folder / "cacert.pem"], capture_output=True)
    assert json.loads(trusted.stdout)["serverName"] == "Ostrel"
    assert subprocess.run(curl).returncode == 60
    for key in ("cacert.key", "svrcert.key"):
        assert (service.folder / key).stat().st_mode & 0o777 == 0o600
        assert "BEGIN EC PRIVATE KEY" in (service.folder / key).read_text()


def openssl(folder, *arguments):
    subprocess.run(["openssl", *arguments], cwd=folder, check=True, capture_output=True)


def make_key(folder, name):
    openssl(folder, "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", name)


def make_ca(folder, plain=False):
    """A household's own authority, made without Ostrel; a plain one has no extensions at all."""
    make_key(folder, "cacert.key")
    if plain:
        openssl(folder, "req", "-new", "-key", "cacert.key", "-subj", "/CN=Home CA", "-out", "ca.csr")
        openssl(folder, "x509", "-req", "-in", "ca.csr", "-signkey", "cacert.key", "-out", "cacert.pem")
    else:
        openssl(folder, "req", "-x509", "-key", "cacert.key", "-subj", "/CN=Home CA", "-out", "cacert.pem")


@pytest.mark.parametrize("plain", [False, True], ids=["with_extensions", "without_extensions"])
def test_a_new_server_certificate_is_signed_by_the_ca_that_is_there(service, plain):
    make_ca(service.folder, plain)
    before = {name: (service.folder / name).read_bytes() for name in ("cacert.pem", "cacert.key")}
    service.start()
    assert "Generating server certificate, signed by CA cacert.pem" in service.log
    assert {name: (service.folder / name).read_bytes() for name in before} == before
    openssl(service.folder, "verify", "-CAfile", "cacert.pem", "svrcert.pem")
    url = f"https://localhost:{service.https_port}/~vendor"
    curl = ["curl", "--silent", "--noproxy", "*", "--cacert", service.folder / "cacert.pem", url]
    assert json.loads(subprocess.check_output(curl))["serverName"] == "Ostrel"
    assert service.mqtt(via="tls")
    assert (service.folder / "svrcert.key").stat().st_mode & 0o777 == 0o600


def replace_by_folder(folder):
    (folder / "cacert.pem").unlink()
    (folder / "cacert.pem").mkdir()


@pytest.mark.parametrize(
    "spoil, message",
    [
        (
            lambda folder: make_key(folder, "cacert.key"),
            "CA key cacert.key does not belong to CA certificate cacert.pem",
        ),
        (
            lambda folder: (folder / "cacert.pem").write_text("no PEM"),
            "Failed to read CA certificate cacert.pem: ",
        ),
        (lambda folder: (folder / "cacert.key").write_text("no PEM"), "Failed to read CA key cacert.key: "),
        (replace_by_folder, "Failed to read CA certificate cacert.pem: read cacert.pem: not a regular file"),
        (lambda folder: (folder / "cacert.key").unlink(), "Missing certificate file: cacert.key"),
        (lambda folder: (folder / "cacert.pem").unlink(), "Missing certificate file: cacert.pem"),
    ],
)
def test_a_ca_that_cannot_sign_fails_the_start_and_is_left_alone(service, spoil, message):
    make_ca(service.folder)
    spoil(service.folder)

    def ca_files():
        return {path.name: path.is_file() and path.read_bytes() for path in service.folder.glob("cacert.*")}

    before = ca_files()
    assert service.spawn().wait() == 1
    assert f"|ERROR  |main           |{message}" in service.log.splitlines()[-1]
    assert ca_files() == before
    assert not list(service.folder.glob("svrcert.*"))


@pytest.mark.parametrize(
    "start, end, state",
    [
        ("20200101000000Z", "20210101123456Z", "has expired"),
        ("20990101000000Z", "21000101000000Z", "is not valid yet"),
    ],
)
def test_a_server_certificate_out_of_its_time_is_named_and_still_served(service, start, end, state):
    folder = service.folder
    (folder / "ca.cnf").write_text(
        "[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
        "default_md = sha256\npolicy = p\n[p]\ncommonName = supplied\n"
    )
    (folder / "index.txt").write_text("")
    (folder / "serial").write_text("01\n")
    make_key(folder, "svrcert.key")
    openssl(folder, "req", "-new", "-key", "svrcert.key", "-subj", "/CN=localhost", "-out", "request")
    signing = ["-batch", "-config", "ca.cnf", "-selfsign", "-keyfile", "svrcert.key", "-in", "request"]
    openssl(folder, "ca", *signing, "-startdate", start, "-enddate", end, "-out", "svrcert.pem")
    service.start()

    def date(text):
        return f"{text[:4]}-{text[4:6]}-{text[6:8]} {text[8:10]}:{text[10:12]}:{text[12:14]} UTC"

    dates = f"valid from {date(start)} until {date(end)}"
    assert f"|WARNING|main           |Server certificate svrcert.pem {state}: {dates}\n" in service.log
    served = subprocess.run(
        ["openssl", "s_client", "-connect", f"127.0.0.1:{service.https_port}"],
        input=b"",
        capture_output=True,
        check=True,
    )
    assert b"CN = localhost" in served.stdout
    assert not list(folder.glob("cacert.*"))


def test_unfinished_requests_do_not_hold_up_the_stop(service):
    service.start()
    tls = ssl.create_default_context(cafile=service.folder / "cacert.pem")
    with (
        socket.create_connection(("127.0.0.1", service.http_port), PATIENCE) as plain,
        socket.create_connection(("127.0.0.1", service.https_port), PATIENCE) as inner,
        tls.wrap_socket(inner, server_hostname="localhost") as secure,
    ):
        for client in (plain, secure):
            client.sendall(b"PUT /unfinished HTTP/1.1\r\nContent-Length: 1\r\n\r\n")
        service.wait_log("URL /unfinished", count=2)
        service.stop()
    for server in ("HTTP", "HTTPS"):
        assert f"Shutdown of {server} server failed: " in service.log


def test_log_file_is_appended_to(service):
    log = service.folder / "log"
    log.write_text("earlier\n")
    service.configure(Logging={"FilePath": "log", "Level": "i"}).spawn()
    until(lambda: "Waiting for ReGaHss" in log.read_text())
    service.stop()
    lines = log.read_text().splitlines()
    assert lines[0] == "earlier"
    assert lines[1].endswith("|INFO   |main           |Ostrel V2.10.0")
    assert lines[-1].endswith("|Shutting down")
    assert service.log == ""
