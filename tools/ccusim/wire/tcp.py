"""Blocking TCP that another thread can interrupt, so that nothing has to poll."""

import socket
import threading
from collections.abc import Callable
from contextlib import suppress


class Connection:
    """A connected socket. One thread uses and closes it; any thread may interrupt it."""

    def __init__(self, sock: socket.socket) -> None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._socket = sock
        self._closing = threading.Lock()
        self.stream = sock.makefile("rb")

    def send(self, data: bytes) -> None:
        self._socket.sendall(data)

    def send_last(self, data: bytes) -> None:
        """Sends and ends the stream; then discards unread input, which would cause a reset."""
        self.send(data)
        self._socket.shutdown(socket.SHUT_WR)
        self.stream.read()

    def peek(self) -> bytes:
        """Waits for the next byte and returns it without consuming it; empty at the end."""
        return self.stream.peek(1)[:1]

    def interrupt(self) -> None:
        with self._closing, suppress(OSError):
            self._socket.shutdown(socket.SHUT_RDWR)

    def close(self) -> None:
        with self._closing:
            self.stream.close()
            self._socket.close()


class Listener:
    """Accepts from construction until `close`, and runs `serve` on a thread per connection."""

    def __init__(self, address: str, port: int, serve: Callable[[Connection], None]) -> None:
        self._socket = socket.create_server((address, port), backlog=socket.SOMAXCONN)
        self._serve = serve
        self._served: dict[threading.Thread, Connection] = {}
        self._acceptor = threading.Thread(target=self._accept, name=f"ccusim:{port}", daemon=True)
        self._acceptor.start()

    def close(self) -> None:
        """Frees the port, ends every connection and joins all threads."""
        self._socket.shutdown(socket.SHUT_RDWR)
        self._acceptor.join()
        self._socket.close()
        for connection in self._served.values():
            connection.interrupt()
        for thread in self._served:
            thread.join()

    def _accept(self) -> None:
        with suppress(OSError):
            while True:
                connection = Connection(self._socket.accept()[0])
                thread = threading.Thread(target=self._run, args=(connection,), daemon=True)
                self._served = {t: c for t, c in self._served.items() if t.is_alive()}
                self._served[thread] = connection
                thread.start()

    def _run(self, connection: Connection) -> None:
        try:
            with suppress(OSError):
                self._serve(connection)
        finally:
            connection.close()
