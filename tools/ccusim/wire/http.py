"""As much HTTP as a CCU speaks: Content-Length bodies, no chunks, no interim responses."""

from typing import BinaryIO, NamedTuple

from .rpc import CHARSET, ProtocolError


class Message(NamedTuple):
    """A request or a response. Header names are in lower case."""

    start_line: list[str]
    headers: dict[str, str]
    body: bytes | None  # None without Content-Length; what follows is then left unread.

    @property
    def path(self) -> str:
        return self.start_line[1]

    @property
    def status(self) -> str:
        return self.start_line[1]

    @property
    def closes_connection(self) -> bool:
        return self.headers.get("connection", "").lower() == "close"

    def required_body(self) -> bytes:
        if self.body is None:
            raise ProtocolError("Content-Length is missing")
        return self.body


def read(stream: BinaryIO) -> Message:
    """Reads one message, or raises ProtocolError."""
    start_line = _read_line(stream).split(" ", 2)
    if len(start_line) < 2:
        raise ProtocolError(f"not HTTP: {start_line[0]!r}")
    headers = {}
    while line := _read_line(stream):
        name, _, value = line.partition(":")
        headers[name.lower()] = value.strip()
    length = headers.get("content-length", "")
    if not length.isdecimal():
        return Message(start_line, headers, None)
    body = stream.read(int(length))
    if len(body) < int(length):
        raise ProtocolError("HTTP body is cut off")
    return Message(start_line, headers, body)


def request(host: str, path: str, body: bytes) -> bytes:
    return _message(f"POST {path} HTTP/1.1\r\nHost: {host}", body)


def response(body: bytes, status: str = "200 OK") -> bytes:
    return _message(f"HTTP/1.1 {status}", body)


def not_found() -> bytes:
    return response(b"", "404 Not Found")


def _message(head: str, body: bytes) -> bytes:
    head += f"\r\nContent-Type: text/xml; charset={CHARSET}\r\nContent-Length: {len(body)}\r\n\r\n"
    return head.encode(CHARSET) + body


def _read_line(stream: BinaryIO) -> str:
    line = stream.readline()
    if not line.endswith(b"\r\n"):
        raise ProtocolError(f"incomplete HTTP line: {line!r}")
    return line[:-2].decode(CHARSET)
