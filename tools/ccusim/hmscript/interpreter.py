"""Runs a parsed script against a home."""

from typing import NamedTuple

from ..home import Home
from . import methods
from .parser import DOM, parse
from .scanner import ScriptSyntaxError
from .syntax import (
    Assign,
    Binary,
    Block,
    Expression,
    ForEach,
    If,
    Literal,
    MethodCall,
    Name,
    Not,
    Statement,
    Write,
)
from .values import OPERATORS, Value, to_text


class Outcome(NamedTuple):
    output: str
    variables: dict[str, str]  # The final values, in order of declaration.
    error: str | None  # Why the script did not run to its end. ReGaHss does not tell its caller.


def run(script: str, home: Home) -> Outcome:
    """Runs a script as one atomic step. Raises EndlessLoop where the real one would not return.

    After a syntax error nothing runs. A run-time error ends the script after its statement.
    """
    interpreter = _Interpreter(home)
    with home.locked():
        try:
            interpreter.execute_block(parse(script, interpreter.variables))
        except ScriptSyntaxError as error:
            interpreter.error = f"syntax error: {error}"
        variables = {name: to_text(value) for name, value in interpreter.variables.items()}
    return Outcome("".join(interpreter.output), variables, interpreter.error)


class _Interpreter:
    def __init__(self, home: Home) -> None:
        self._home = home
        self.variables: dict[str, Value] = {}
        self.output: list[str] = []
        self.error: str | None = None

    def execute_block(self, block: Block) -> None:
        for statement in block:
            if self.error:
                return
            self._execute(statement)

    def _execute(self, statement: Statement) -> None:
        match statement:
            case Assign(name, value):
                self.variables[name] = self._evaluate(value)
            case Write(value, ending):
                self.output.append(to_text(self._evaluate(value)) + ending)
            case If(branches, otherwise):
                chosen = (body for condition, body in branches if self._holds(condition))
                self.execute_block(next(chosen, otherwise))
            case ForEach():
                self._loop(statement)
            case _:
                self._evaluate(statement)

    def _holds(self, condition: Expression) -> bool:
        result = self._evaluate(condition)
        self.error = None  # An error within a condition is forgiven.
        return bool(result)

    def _loop(self, loop: ForEach) -> None:
        if not isinstance(self.variables[loop.name], str):
            self.error = f"run-time error: the loop variable {loop.name} holds no text"
            return
        items = to_text(self._evaluate(loop.items)).split("\t")
        if not items[-1]:
            items.pop()
        for item in items:
            if self.error:
                return
            self.variables[loop.name] = item
            self.execute_block(loop.body)

    def _evaluate(self, expression: Expression) -> Value:
        match expression:
            case Literal(value):
                return value
            case Name(name):
                return self._home if name == DOM else self.variables[name]
            case Not(operand):
                return not self._evaluate(operand)
            case Binary(left, operator, right):
                return OPERATORS[operator](self._evaluate(left), self._evaluate(right))
            case MethodCall():
                return self._invoke(expression)

    def _invoke(self, call: MethodCall) -> Value:
        receiver = self._evaluate(call.receiver)
        arguments = [self._evaluate(argument) for argument in call.arguments]
        try:
            return methods.invoke(self._home, receiver, call.method, arguments)
        except methods.WrongReceiver:
            self.error = f"run-time error: {to_text(receiver)!r} has no method {call.method}"
            return receiver
