"""MQTT packets spelled out byte by byte, for peers that behave as no library lets them."""

import socket
import threading
from typing import Self

from .support import PATIENCE, until

PUBLISH, PUBACK, PUBREC, PUBREL, SUBACK, PINGRESP = 0x30, 0x40, 0x50, 0x62, 0x90, 0xD0


def text(value: str | bytes) -> bytes:
    data = value.encode() if isinstance(value, str) else value
    return len(data).to_bytes(2, "big") + data


def packet(first_byte: int, body: bytes = b"") -> bytes:
    length, header = len(body), bytes([first_byte])
    while length > 127:
        header += bytes([length & 127 | 128])
        length >>= 7
    return header + bytes([length]) + body


def connect(client_id: str, clean: bool = True, will: tuple[str, bytes] | None = None) -> bytes:
    flags = (0x02 if clean else 0) | (0x04 if will else 0)
    further = text(will[0]) + text(will[1]) if will else b""
    keep_alive = (600).to_bytes(2, "big")
    return packet(0x10, text("MQTT") + bytes([4, flags]) + keep_alive + text(client_id) + further)


def subscribe(topic_filter: str, qos: int, packet_id: int = 1) -> bytes:
    return packet(0x82, packet_id.to_bytes(2, "big") + text(topic_filter) + bytes([qos]))


def publish(topic: str, payload: bytes = b"", qos: int = 0, retain: bool = False, number: int = 0):
    """`number` gives the identifier, which a flood of packets may repeat."""
    identifier = (number % 65535 + 1).to_bytes(2, "big") if qos else b""
    return packet(PUBLISH | qos << 1 | retain, text(topic) + identifier + payload)


def ack(kind: int, packet_id: int) -> bytes:
    return packet(kind, packet_id.to_bytes(2, "big"))


def published(body: bytes, qos: int) -> tuple[bytes, int, bytes]:
    """The topic, the identifier (0 for QoS 0) and the payload of a PUBLISH's body."""
    end = 2 + int.from_bytes(body[:2], "big")
    identifier = int.from_bytes(body[end : end + 2], "big") if qos else 0
    return body[2:end], identifier, body[end + (2 if qos else 0) :]


def _dial(port: int, waits: bool) -> socket.socket | None:
    try:
        return socket.create_connection(("127.0.0.1", port), PATIENCE)
    except ConnectionRefusedError:
        if waits:
            return None
        raise


class Peer:
    """A connection that reads whole packets. Its writes may come from several threads."""

    def __init__(self, port: int, client_id: str = "", waits: bool = False, **options: object):
        """With `waits`, it waits for a broker that does not listen yet."""
        self._socket = until(lambda: _dial(port, waits), "the broker")
        self._received = bytearray()
        self._sending = threading.Lock()
        self.send(connect(client_id, **options))
        kind, body = self.next()
        assert kind == 0x20 and body[1:] == b"\x00", "accepted"

    def __enter__(self) -> Self:
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def send(self, data: bytes) -> None:
        with self._sending:
            self._socket.sendall(data)

    def subscribe(self, topic_filter: str, qos: int) -> None:
        self.send(subscribe(topic_filter, qos))
        assert self.next() == (SUBACK, b"\x00\x01" + bytes([qos]))

    def next(self) -> tuple[int, bytes]:
        """The first byte and the body of the next packet; (0, b"") once the connection ends."""
        while (whole := self._whole()) is None:
            chunk = self._socket.recv(1 << 16)
            if not chunk:
                return 0, b""
            self._received += chunk
        header, length = whole
        first, body = self._received[0], bytes(self._received[header : header + length])
        del self._received[: header + length]
        return first, body

    def close(self) -> None:
        self._socket.close()

    def _whole(self) -> tuple[int, int] | None:
        length, shift = 0, 0
        for position in range(1, min(len(self._received), 5)):
            length |= (self._received[position] & 127) << shift
            shift += 7
            if self._received[position] < 128:
                return (position + 1, length) if len(self._received) > position + length else None
        return None
