"""A record of calls that a test can search and wait on."""

import threading
from collections import deque
from collections.abc import Callable
from itertools import islice

from .home import TIMEOUT
from .wire.rpc import Call, Value

_CAPACITY = 100_000

Filter = Callable[[Call], object]


class CallLog:
    """The latest calls, oldest first. Thread-safe.

    A call matches if it has the method, begins with the parameters (`...` stands for any one) and
    passes `where`.
    """

    def __init__(self) -> None:
        self._calls: deque[Call] = deque(maxlen=_CAPACITY)
        self._total = 0
        self._grown = threading.Condition()

    def record(self, call: Call) -> None:
        with self._grown:
            self._calls.append(call)
            self._total += 1
            self._grown.notify_all()

    def clear(self) -> None:
        with self._grown:
            self._calls.clear()

    def all(self) -> list[Call]:
        with self._grown:
            return list(self._calls)

    def find(self, method: str, *params: Value, where: Filter | None = None) -> list[Call]:
        return [call for call in self.all() if _matches(call, method, params, where)]

    def wait(
        self,
        method: str,
        *params: Value,
        where: Filter | None = None,
        count: int = 1,
        timeout: float = TIMEOUT,
    ) -> Call:
        """Returns the `count`-th matching call, past or future, or raises TimeoutError."""
        found: list[Call] = []
        seen = 0

        def enough() -> bool:
            nonlocal seen
            fresh = list(islice(reversed(self._calls), self._total - seen))
            seen = self._total
            found.extend(call for call in reversed(fresh) if _matches(call, method, params, where))
            return len(found) >= count

        with self._grown:
            if self._grown.wait_for(enough, timeout):
                return found[count - 1]
        latest = [call.method for call in self.all()[-10:]]
        raise TimeoutError(
            f"{len(found)} of {count} calls {method}{params} after {timeout} s; latest: {latest}"
        )


def _matches(call: Call, method: str, params: tuple[Value, ...], where: Filter | None) -> bool:
    return (
        call.method == method
        and len(call.params) >= len(params)
        and all(wanted is ... or wanted == given for wanted, given in zip(params, call.params))
        and (where is None or bool(where(call)))
    )
