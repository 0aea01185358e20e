"""The answering side of XML-RPC and BIN-RPC."""

from collections.abc import Callable

from . import binrpc, http, xmlrpc
from .rpc import Call, Fault, Value
from .tcp import Connection

Answer = Callable[[Call], Value | Fault]


def serve_xmlrpc(connection: Connection, answer: Answer, path: str | None = None) -> None:
    """Answers calls to `path` (default: any) until the peer is done. Raises ProtocolError."""
    while connection.peek():
        request = http.read(connection.stream)
        body = request.required_body()
        if path in (None, request.path):
            connection.send(http.response(xmlrpc.encode_reply(answer(xmlrpc.decode_call(body)))))
        else:
            connection.send(http.not_found())
        if request.closes_connection:
            return


def serve_binrpc(connection: Connection, answer: Answer) -> None:
    """Answers calls until the peer is done. Raises ProtocolError."""
    while connection.peek():
        connection.send(binrpc.encode_reply(answer(binrpc.read_call(connection.stream))))


def serve_either(connection: Connection, answer: Answer) -> None:
    """Speaks whichever of the two protocols the peer begins with."""
    serve = serve_binrpc if connection.peek() == binrpc.MARKER[:1] else serve_xmlrpc
    serve(connection, answer)
