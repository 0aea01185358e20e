"""The syntax tree."""

from dataclasses import dataclass

from .values import Value


@dataclass
class Literal:
    value: Value


@dataclass
class Name:
    name: str


@dataclass
class Not:
    operand: "Expression"


@dataclass
class Binary:
    left: "Expression"
    operator: str
    right: "Expression"


@dataclass
class MethodCall:
    receiver: "Expression"
    method: str
    arguments: list["Expression"]


@dataclass
class Assign:
    name: str
    value: "Expression"


@dataclass
class Write:
    value: "Expression"
    ending: str


@dataclass
class If:
    branches: list[tuple["Expression", "Block"]]
    otherwise: "Block"


@dataclass
class ForEach:
    name: str
    items: "Expression"
    body: "Block"


Expression = Literal | Name | Not | Binary | MethodCall
Statement = Assign | Write | If | ForEach | Expression
Block = list[Statement]
