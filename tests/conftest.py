from collections.abc import Iterator
from contextlib import closing
from pathlib import Path

import pytest

pytest.register_assert_rewrite("harness")

from ccusim import Ccu  # noqa: E402
from harness import Rest, Service, Virtual, private_address  # noqa: E402


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--build-dir", default="build/release", help="where the program was built")


@pytest.fixture
def ccu() -> Iterator[Ccu]:
    """A running stand-in CCU with the sample home."""
    with Ccu(private_address()) as made:
        yield made


@pytest.fixture
def service(request: pytest.FixtureRequest, tmp_path: Path) -> Iterator[Service]:
    """The program, not yet started. If it still runs after the test, it must stop cleanly.

    In a test that has `ccu` too, it is configured for that CCU and stops before it.
    """
    ccu = request.getfixturevalue("ccu") if "ccu" in request.fixturenames else None
    build_dir = request.config.rootpath / request.config.getoption("--build-dir")
    with closing(Service(build_dir, tmp_path)) as made:
        if ccu:
            interfaces = [name.replace("-", "") for name in ccu.interfaces]
            made.configure(CCU={"Address": ccu.address, "Interfaces": interfaces})
        yield made


@pytest.fixture
def rest(ccu: Ccu, service: Service) -> Rest:
    """A client of the brisk program, whose tree shows the whole of the sample home."""
    service.start(brisk=True).wait_log("Exploring ReGa DOM completed")
    home = ccu.home
    for device in home.devices.members:
        if device.address:
            last = max(parameter.key for parameter in device.channels[1].values)
            service.rest.wait_for(f"/device/{device.address}/1/{last}")
    for path, objects in ("/sysvar", home.variables), ("/program", home.programs):
        service.rest.wait_for(f"{path}/{objects.members[-1].id}")
    ccu.wait_registered()
    return service.rest


@pytest.fixture
def virtual(ccu: Ccu, service: Service) -> Virtual:
    """The virtual devices of the brisk program, not yet started."""
    return Virtual(service, ccu)
