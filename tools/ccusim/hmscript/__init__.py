"""An interpreter of HM script with the traps of the real one."""

from .interpreter import run
from .methods import EndlessLoop

__all__ = ["EndlessLoop", "run"]
