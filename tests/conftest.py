from collections.abc import Iterator
from contextlib import closing
from pathlib import Path

import pytest

pytest.register_assert_rewrite("harness")

from harness import Service  # noqa: E402


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--build-dir", default="build/release", help="where the program was built")


@pytest.fixture
def service(request: pytest.FixtureRequest, tmp_path: Path) -> Iterator[Service]:
    """The program, not yet started. If it still runs after the test, it must stop cleanly."""
    build_dir = request.config.rootpath / request.config.getoption("--build-dir")
    with closing(Service(build_dir, tmp_path)) as made:
        yield made
