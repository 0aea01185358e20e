"""What all processes of a CCU share: a port, a record of calls, and ways to fail."""

import threading
from abc import ABC, abstractmethod
from collections.abc import Callable
from concurrent.futures import Future, ThreadPoolExecutor

from .call_log import CallLog
from .wire.client import Client
from .wire.rpc import Call, Fault, ProtocolError, Value
from .wire.tcp import Connection, Listener

_MAX_ERRORS = 1000


class Process(ABC):
    """A server on one port. Thread-safe.

    `calls` records each call once it has taken effect, `held` each that arrives during a hang.
    `errors` tells what a real CCU keeps to itself: bad requests and scripts, failed callbacks.
    While `client_away` is set, callbacks that cannot reach their client go to `missed` instead.
    """

    def __init__(self, address: str, port: int) -> None:
        self.address = address
        self.port = port
        self.calls = CallLog()
        self.held = CallLog()
        self.errors: list[str] = []
        self.missed: list[str] = []
        self.client_away = False
        self.wait_call = self.calls.wait
        self._lifecycle = threading.RLock()
        self._listener: Listener | None = None
        self._running = False
        self._awake = threading.Event()
        self._awake.set()

    def start(self) -> None:
        """Listens, unless it already does. Raises OSError if the port is taken."""
        with self._lifecycle:
            if not self._listener:
                self._running = True
                self._listener = Listener(self.address, self.port, self._serve_and_report)

    def stop(self) -> None:
        """Closes the port and all connections, forgets registrations, and ends a hang."""
        with self._lifecycle:
            self._running = False
            self._awake.set()
            self._forget_peers()
            if self._listener:
                self._listener.close()
                self._listener = None

    def restart(self) -> None:
        with self._lifecycle:
            self.stop()
            self.start()

    def hang(self) -> None:
        """Goes on accepting connections, but answers nothing and calls nobody."""
        with self._lifecycle:
            self._awake.clear()

    def resume(self) -> None:
        """Ends a hang, and catches up on what was held."""
        self._awake.set()

    def wait_awake(self) -> None:
        """Waits out a hang. Raises ConnectionAbortedError if the process has stopped."""
        self._awake.wait()
        self._require_running()

    def report(self, error: str, unreachable: bool = False) -> None:
        """Adds to `errors`, unless it is full or the error is only an effect of stopping.

        `unreachable` tells that a callback found no client to take it.
        """
        record = self.missed if unreachable and self.client_away else self.errors
        if self._running and len(record) < _MAX_ERRORS:
            record.append(error)

    @abstractmethod
    def _serve(self, connection: Connection) -> None:
        """Serves one connection, on that connection's thread."""

    @abstractmethod
    def _forget_peers(self) -> None:
        """Ends all outgoing calls, and with them every wait of a connection's thread."""

    def _require_running(self) -> None:
        if not self._running:
            raise ConnectionAbortedError("the process has stopped")

    def _admit(self, call: Call) -> None:
        if not self._awake.is_set():
            self.held.record(call)
        self.wait_awake()

    def _serve_and_report(self, connection: Connection) -> None:
        try:
            self._serve(connection)
        except ProtocolError as error:
            self.report(f"bad request: {error}")


class RpcProcess(Process):
    """A process that answers remote calls. Each call of a multicall is recorded by itself."""

    @abstractmethod
    def _dispatch(self, call: Call) -> Value:
        """Returns the call's result or raises Fault."""

    def _answer(self, call: Call) -> Value | Fault:
        self._admit(call)
        try:
            match call:
                case Call("system.multicall", [list(entries)]):
                    return [self._answer_entry(entry) for entry in entries]
            return self._dispatch(call)
        except Fault as fault:
            return fault
        finally:
            self.calls.record(call)

    def _answer_entry(self, entry: Value) -> Value:
        match entry:
            case {"methodName": str(method), "params": list(params)}:
                reply = self._answer(Call(method, tuple(params)))
            case _:
                reply = Fault(-1, "system.multicall: malformed entry")
        return reply.to_value() if isinstance(reply, Fault) else [reply]


def unanswerable(call: Call, known_methods: tuple[str, ...]) -> Fault:
    """Returns the fault for an unknown method, or for a known one with wrong parameters."""
    reason = "type error" if call.method in known_methods else "unknown method name"
    return Fault(-1, f"{call.method}: {reason}")


class Peer:
    """Someone whom a process calls, at once through `client` or in the background."""

    def __init__(self, process: Process, url: str) -> None:
        self.url = url
        self.client = Client(url)
        self._process = process
        self._worker = ThreadPoolExecutor(max_workers=1, thread_name_prefix="ccusim")
        self._closed = False

    def submit(self, job: Callable[..., object], *arguments: object) -> Future[None]:
        """Queues a job. Jobs run in order, not during a hang; a failed one is reported."""
        return self._worker.submit(self._run, job, arguments)

    def close(self) -> None:
        """Interrupts the job under way and drops the rest."""
        self._closed = True
        self._worker.shutdown(wait=False, cancel_futures=True)
        self.client.close()
        self._worker.shutdown()

    def _run(self, job: Callable[..., object], arguments: tuple[object, ...]) -> None:
        try:
            self._process.wait_awake()
            job(*arguments)
        except Exception as error:  # Otherwise it would vanish in a future that nobody reads.
            if not self._closed:  # Else the CCU itself has dropped the client and its job.
                unreachable = isinstance(error, ConnectionError)
                self._process.report(f"calling {self.url} failed: {error!r}", unreachable)
