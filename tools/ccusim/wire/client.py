"""The calling side of XML-RPC and BIN-RPC."""

import socket
import threading
from contextlib import suppress
from urllib.parse import urlsplit

from . import binrpc, http, xmlrpc
from .rpc import Call, ProtocolError, Value
from .tcp import Connection

_TIMEOUT = 60.0


class Client:
    """Calls one URL: BIN-RPC for the scheme `xmlrpc_bin`, otherwise XML-RPC.

    XML-RPC keeps its connection open; BIN-RPC takes one per call. Thread-safe; calls take turns.
    """

    def __init__(self, url: str) -> None:
        """Raises ValueError for a malformed URL. Does not connect yet."""
        scheme, _, rest = url.rpartition("://")
        parts = urlsplit(f"//{rest}")
        self._binary = scheme == "xmlrpc_bin"
        self._host = parts.netloc
        self._endpoint = (parts.hostname, parts.port or 80)
        self._path = parts.path or "/RPC2"
        self._turn = threading.Lock()
        self._connection: Connection | None = None
        self._closed = False

    def call(self, method: str, *params: Value) -> Value:
        """Returns the result, or raises Fault, ProtocolError or OSError."""
        exchange = self._call_binary if self._binary else self._call_xml
        with self._turn:
            try:
                return exchange(Call(method, params))
            except (OSError, ProtocolError):
                self._disconnect()
                raise

    def close(self) -> None:
        """Fails the call under way and all later ones."""
        self._closed = True
        if connection := self._connection:
            connection.interrupt()
        with self._turn:
            self._disconnect()

    def _call_binary(self, call: Call) -> Value:
        try:
            return binrpc.read_reply(self._send(binrpc.encode_call(call)).stream)
        finally:
            self._disconnect()

    def _call_xml(self, call: Call) -> Value:
        request = http.request(self._host, self._path, xmlrpc.encode_call(call))
        response = http.read(self._send(request).stream)
        if response.status != "200":
            raise ProtocolError(f"HTTP status {response.status}")
        if response.closes_connection:
            self._disconnect()
        return xmlrpc.decode_reply(response.required_body())

    def _send(self, request: bytes) -> Connection:
        """Returns the connection once the reply has begun to arrive."""
        if self._connection:
            with suppress(ConnectionError):  # The peer may have closed it while it was idle.
                return self._send_on(self._connection, request)
            self._disconnect()
        self._require_open()
        self._connection = Connection(socket.create_connection(self._endpoint, _TIMEOUT))
        self._require_open()  # A close while connecting has found nothing to interrupt.
        return self._send_on(self._connection, request)

    @staticmethod
    def _send_on(connection: Connection, request: bytes) -> Connection:
        connection.send(request)
        if not connection.peek():
            raise ConnectionResetError("closed without a reply")
        return connection

    def _require_open(self) -> None:
        if self._closed:
            raise ConnectionAbortedError("the client is closed")

    def _disconnect(self) -> None:
        if self._connection:
            self._connection.close()
            self._connection = None
