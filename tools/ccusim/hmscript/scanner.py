"""Splits a script into tokens."""

import re
from typing import NamedTuple

_TOKEN = re.compile(
    r"""[ \t\r\n]*(?:
        (?P<real>[0-9]+\.[0-9]+)
      | (?P<integer>[0-9]+)
      | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
      | (?P<text>"(?:[^"\\]++|\\.)*+")
      | (?P<end>\Z)
      | (?P<symbol>&&|\|\||[=!<>]=|.)
    )""",
    re.VERBOSE | re.DOTALL,
)
_ESCAPE = re.compile(r"\\(.)", re.DOTALL)
_ESCAPES = {"\\": "\\", '"': '"', "'": "'", "n": "\n", "r": "\r", "t": "\t"}


class ScriptSyntaxError(Exception):
    """The script is not valid HM script."""


class Token(NamedTuple):
    kind: str  # real, integer, name, text, symbol or end
    source: str


class Scanner:
    """Scans on demand, because only the parser can tell a comment's "!" from a negation."""

    def __init__(self, script: str) -> None:
        self._script = script.partition("\0")[0]
        self._scan(0)

    def take(self) -> Token:
        token = self.next
        self._scan(self._position)
        return token

    def accept(self, source: str) -> bool:
        """Takes the next token if it is that keyword or symbol."""
        found = self.next.source == source
        if found:
            self.take()
        return found

    def expect(self, source: str) -> None:
        if not self.accept(source):
            raise ScriptSyntaxError(f"expected {source!r}, found {self.next.source!r}")

    def skip_line(self) -> None:
        """Drops everything from the next token up to the following line feed."""
        end = self._script.find("\n", self._position)
        self._scan(len(self._script) if end < 0 else end)

    def _scan(self, position: int) -> None:
        match = _TOKEN.match(self._script, position)
        assert match and match.lastgroup, "every character begins some token"
        self.next = Token(match.lastgroup, match[match.lastgroup])
        self._position = match.end()


def unquote(literal: str) -> str:
    """Returns the text of a quoted literal. An unknown escape stays as it is written."""
    return _ESCAPE.sub(lambda escape: _ESCAPES.get(escape[1], escape[0]), literal[1:-1])
