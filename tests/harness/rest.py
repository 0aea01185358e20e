"""A client of the REST interface."""

import base64
import http.client
import json
import ssl
from contextlib import closing
from dataclasses import dataclass, field, replace
from pathlib import Path
from typing import Any, Self

from .support import PATIENCE, until


@dataclass(frozen=True)
class Reply:
    status: int
    headers: http.client.HTTPMessage
    body: bytes

    @property
    def json(self) -> Any:
        return json.loads(self.body)

    @property
    def error(self) -> tuple[int, str]:
        return self.status, self.json["message"]


@dataclass(frozen=True)
class Rest:
    """Sends each request on a connection of its own, with its path exactly as given.

    With a CA file it speaks HTTPS to "localhost", which the service's certificate names.
    """

    port: int
    headers: dict[str, str] = field(default_factory=dict)
    ca_file: Path | None = None

    def with_headers(self, headers: dict[str, str]) -> Self:
        return replace(self, headers=self.headers | headers)

    def login(self, user: str, password: str) -> Self:
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        return self.with_headers({"Authorization": f"Basic {token}"})

    def request(self, method: str, path: str, body: Any = None) -> Reply:
        """A body other than bytes is sent as JSON."""
        if body is not None and not isinstance(body, bytes):
            body = json.dumps(body).encode()
        with closing(self._connect()) as connection:
            connection.request(method, path, body, self.headers)
            response = connection.getresponse()
            return Reply(response.status, response.headers, response.read())

    def _connect(self) -> http.client.HTTPConnection:
        if self.ca_file is None:
            return http.client.HTTPConnection("127.0.0.1", self.port, PATIENCE)
        context = ssl.create_default_context(cafile=self.ca_file)
        return http.client.HTTPSConnection(
            "localhost", self.port, timeout=PATIENCE, context=context
        )

    def get(self, path: str) -> Reply:
        return self.request("GET", path)

    def put(self, path: str, body: Any) -> Reply:
        return self.request("PUT", path, body)

    def fetch(self, path: str) -> Any:
        """Returns the JSON of a GET that must succeed."""
        reply = self.get(path)
        assert reply.status == 200, reply.body
        return reply.json

    def links(self, path: str, role: str) -> list[str]:
        return [link["href"] for link in self.fetch(path)["~links"] if link["rel"] == role]

    def read(self, path: str) -> Any:
        """Returns the value of an object."""
        return self.fetch(f"{path}/~pv")["v"]

    def try_write(self, path: str, value: Any) -> Reply:
        return self.put(f"{path}/~pv", {"v": value})

    def write(self, path: str, value: Any) -> None:
        reply = self.try_write(path, value)
        assert reply.status == 200, reply.body

    def wait_for(self, path: str) -> None:
        """Waits until an object exists."""
        until(lambda: self.get(path).status == 200, path)

    def wait_value(self, path: str, value: Any) -> None:
        until(lambda: self.get(f"{path}/~pv").json.get("v") == value, f"{value!r} at {path}")
