"""A client of the REST interface."""

import base64
import http.client
import json
from contextlib import closing
from dataclasses import dataclass, field, replace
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
    """Sends each request on a connection of its own, with its path exactly as given."""

    port: int
    headers: dict[str, str] = field(default_factory=dict)

    def with_headers(self, headers: dict[str, str]) -> Self:
        return replace(self, headers=self.headers | headers)

    def login(self, user: str, password: str) -> Self:
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        return self.with_headers({"Authorization": f"Basic {token}"})

    def request(self, method: str, path: str, body: Any = None) -> Reply:
        """A body other than bytes is sent as JSON."""
        if body is not None and not isinstance(body, bytes):
            body = json.dumps(body).encode()
        with closing(http.client.HTTPConnection("127.0.0.1", self.port, PATIENCE)) as connection:
            connection.request(method, path, body, self.headers)
            response = connection.getresponse()
            return Reply(response.status, response.headers, response.read())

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
