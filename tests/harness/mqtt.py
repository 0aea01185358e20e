"""Independent MQTT peers: a Paho client and a Mosquitto broker."""

import json
import queue
import ssl
import subprocess
import threading
from collections.abc import Callable
from pathlib import Path
from typing import Any, NamedTuple, Self

import paho.mqtt.client as paho

from .support import ReservedPort, T, listens, until

_GLANCE = 0.1  # Seconds between two looks at whether a connection has ended.


class Message(NamedTuple):
    topic: str
    payload: bytes
    qos: int
    retain: bool

    @property
    def value(self) -> Any:
        """The value of a payload that is a process value."""
        return json.loads(self.payload)["v"]


class Mqtt:
    """A client on 127.0.0.1 whose operations wait for their acknowledgements, or for its end."""

    def __init__(
        self,
        port: int,
        client_id: str = "",
        *,
        login: tuple[str, str] | None = None,
        ca_file: Path | None = None,
        will: Message | None = None,
        awaited: Callable[[], bool] = lambda: True,
        **options: Any,
    ) -> None:
        """Waits for a broker that does not listen yet, as long as it is `awaited`.

        `options` go to Paho. A refusal raises ConnectionRefusedError with the CONNACK's code.
        """
        self._ended = threading.Event()
        self._messages: queue.Queue[Message] = queue.Queue()
        self._acks: queue.Queue[Any] = queue.Queue()
        self._client = client = paho.Client(client_id, reconnect_on_failure=False, **options)
        client.on_connect = lambda _client, _data, flags, code: self._acks.put((flags, code))
        client.on_subscribe = lambda _client, _data, _id, granted: self._acks.put(granted)
        client.on_message = lambda _client, _data, m: self._messages.put(
            Message(m.topic, m.payload, m.qos, bool(m.retain))
        )
        client.on_disconnect = lambda *_: self._ended.set()
        client.ws_set_options("/ws-mqtt")
        if login:
            client.username_pw_set(*login)
        if ca_file:
            client.tls_set_context(ssl.create_default_context(cafile=ca_file))
        if will:
            client.will_set(*will)

        host = "localhost" if ca_file else "127.0.0.1"
        until(lambda: self._dial(host, port, awaited), "the broker")
        client.loop_start()
        flags, code = self._take(self._acks)
        if code != 0:
            self.close()
            raise ConnectionRefusedError(code)
        self.session_present = bool(flags["session present"])

    def __enter__(self) -> Self:
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def subscribe(self, topic_filter: str, qos: int = 2) -> Self:
        self._client.subscribe(topic_filter, qos)
        assert self._take(self._acks) == (qos,)
        return self

    def publish(self, topic: str, payload: Any = "", qos: int = 2, retain: bool = False) -> None:
        """A payload other than text is sent as JSON. With QoS 2, it is delivered on return."""
        if not isinstance(payload, str | bytes):
            payload = json.dumps(payload)
        sent = self._client.publish(topic, payload, qos, retain)
        self._wait(lambda: sent.wait_for_publish(_GLANCE) or sent.is_published())

    def receive(self) -> Message:
        """Returns the next message."""
        return self._take(self._messages)

    def receive_on(self, topic: str) -> Message:
        """Returns the next message on that topic, and drops the others before it."""
        while (message := self.receive()).topic != topic:
            pass
        return message

    def has_message(self) -> bool:
        return not self._messages.empty()

    def wait_end(self) -> None:
        """Waits until the broker has ended the connection."""
        until(self._ended.is_set, "the end of the connection")

    def vanish(self) -> None:
        """Ends the connection without a DISCONNECT."""
        self._client.loop_stop()
        self._client._reset_sockets()

    def close(self) -> None:
        self._client.disconnect()
        self.vanish()

    def _dial(self, host: str, port: int, awaited: Callable[[], bool]) -> bool:
        try:
            self._client.connect(host, port)
        except ConnectionRefusedError:
            if awaited():
                return False
            raise
        return True

    def _take(self, source: queue.Queue[T]) -> T:
        def glance() -> list[T]:
            try:
                return [source.get(timeout=_GLANCE)]
            except queue.Empty:
                return []

        return self._wait(glance)[0]

    def _wait(self, glance: Callable[[], T]) -> T:
        def look() -> T:
            ended = self._ended.is_set()
            result = glance()
            if ended and not result:
                raise ConnectionError("the connection has ended")
            return result

        return until(look, "the broker's answer")


class Mosquitto:
    """A broker on a port of its own, which it keeps when it is restarted."""

    def __init__(self, folder: Path, *settings: str) -> None:
        self._port = ReservedPort()
        self.port = self._port.number
        self._config = folder / f"mosquitto-{self.port}.conf"
        lines = ["user root", "log_dest none", "allow_anonymous true"]
        self._config.write_text("\n".join([*lines, f"listener {self.port} 127.0.0.1", *settings, ""]))
        self._start()

    def __enter__(self) -> Self:
        return self

    def __exit__(self, *_: object) -> None:
        self._stop()
        self._port.close()

    def restart(self) -> None:
        self._stop()
        self._start()

    def _start(self) -> None:
        self.process = subprocess.Popen(["/usr/sbin/mosquitto", "-c", self._config])
        until(lambda: listens(self.port), "Mosquitto")

    def _stop(self) -> None:
        self.process.kill()
        self.process.wait()
