"""ReGaHss's script port."""

from . import hmscript
from .home import Home
from .process import Process
from .wire import http, xmlrpc
from .wire.rpc import CHARSET, Call
from .wire.tcp import Connection

PORT = 8181


class Rega(Process):
    """Runs the scripts that are posted to it, and records each as Call("script", (text,))."""

    def __init__(self, address: str, home: Home) -> None:
        super().__init__(address, PORT)
        self._home = home

    def run(self, script: str, path: str = "/tclrega.exe") -> str:
        """Returns what the script printed, followed by the trailer."""
        outcome = hmscript.run(script, self._home)
        if outcome.error:
            self.report(outcome.error)
        fields = [("exec", path), ("sessionId", ""), ("httpUserAgent", "")]
        fields += outcome.variables.items()
        trailer = "".join(f"<{name}>{xmlrpc.escape(text)}</{name}>" for name, text in fields)
        return f"{outcome.output}<xml>{trailer}</xml>"

    def _serve(self, connection: Connection) -> None:
        if not connection.peek():
            return
        request = http.read(connection.stream)
        if request.body is None:
            self.report("bad request: Content-Length is missing")
        script = (request.body or b"").decode(CHARSET)
        call = Call("script", (script,))
        self._admit(call)
        if not request.path.endswith(".exe"):
            connection.send_last(http.not_found())
            return
        try:
            reply = self.run(script, request.path)
        except hmscript.EndlessLoop:
            self.report("the script never returns")
            connection.stream.read()
            return
        self.calls.record(call)
        connection.send_last(http.response(reply.encode(CHARSET, errors="replace")))

    def _forget_peers(self) -> None:
        """The script port calls nobody."""
