"""Parses HM script. There is no precedence: all operators group from the right."""

from . import methods
from .scanner import Scanner, ScriptSyntaxError, unquote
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
from .values import OPERATORS, Time, Value, to_integer

DOM = "dom"

_INITIAL_VALUES = {
    "boolean": False,
    "integer": 0,
    "real": 0.0,
    "string": "",
    "time": Time(0),
    "object": None,
    "var": None,
}
_LINE_ENDINGS = {"Write": "", "WriteLine": "\r\n"}
_RESERVED = {
    *(DOM, "if", "elseif", "else", "foreach", "while", "break", "continue", "quit", "system"),
    *_INITIAL_VALUES,
    *_LINE_ENDINGS,
    *methods.CONSTANTS,
}


def parse(script: str, variables: dict[str, Value]) -> Block:
    """Returns the script's statements, or raises ScriptSyntaxError.

    Enters each declared variable in `variables` as it is met, so also those before an error.
    """
    return _Parser(script, variables).statements(until="")


class _Parser:
    def __init__(self, script: str, variables: dict[str, Value]) -> None:
        self._tokens = Scanner(script)
        self._variables = variables

    def statements(self, until: str) -> Block:
        block = []
        while not self._tokens.accept(until):
            if self._tokens.next.source.startswith("!"):
                self._tokens.skip_line()
            elif not self._tokens.accept(";"):
                block.append(self._statement())
        return block

    def _block(self) -> Block:
        self._tokens.expect("{")
        return self.statements(until="}")

    def _statement(self) -> Statement:
        if self._tokens.accept("if"):
            return self._if()
        if self._tokens.accept("foreach"):
            return self._foreach()
        statement = self._simple_statement()
        self._tokens.expect(";")
        return statement

    def _simple_statement(self) -> Statement:
        word = self._tokens.next.source
        if word in _INITIAL_VALUES:
            return self._declaration()
        if word in _LINE_ENDINGS:
            self._tokens.take()
            return Write(self._parenthesised(), _LINE_ENDINGS[word])
        expression = self._expression()
        if isinstance(expression, Name) and word != DOM and self._tokens.accept("="):
            return Assign(expression.name, self._expression())
        return expression

    def _declaration(self) -> Assign:
        initial = _INITIAL_VALUES[self._tokens.take().source]
        kind, name = self._tokens.take()
        if kind != "name" or name in _RESERVED:
            raise ScriptSyntaxError(f"{name!r} cannot name a variable")
        self._variables.setdefault(name, initial)
        return Assign(name, self._expression() if self._tokens.accept("=") else Literal(initial))

    def _if(self) -> If:
        branches = [(self._parenthesised(), self._block())]
        while self._tokens.accept("elseif"):
            branches.append((self._parenthesised(), self._block()))
        return If(branches, self._block() if self._tokens.accept("else") else [])

    def _foreach(self) -> ForEach:
        self._tokens.expect("(")
        name = self._declared(self._tokens.take().source)
        self._tokens.expect(",")
        items = self._expression()
        self._tokens.expect(")")
        return ForEach(name, items, self._block())

    def _parenthesised(self) -> Expression:
        self._tokens.expect("(")
        expression = self._expression()
        self._tokens.expect(")")
        return expression

    def _expression(self) -> Expression:
        left = self._operand()
        if self._tokens.next.source in OPERATORS:
            return Binary(left, self._tokens.take().source, self._expression())
        return left

    def _operand(self) -> Expression:
        if self._tokens.accept("!"):
            return Not(self._operand())
        operand = self._primary()
        while self._tokens.accept("."):
            method = self._tokens.take().source
            arguments = self._arguments()
            if not methods.exists(method, len(arguments)):
                raise ScriptSyntaxError(f"no method {method} with {len(arguments)} arguments")
            operand = MethodCall(operand, method, arguments)
        return operand

    def _arguments(self) -> list[Expression]:
        self._tokens.expect("(")
        arguments: list[Expression] = []
        while not self._tokens.accept(")"):
            if arguments:
                self._tokens.expect(",")
            arguments.append(self._expression())
        return arguments

    def _primary(self) -> Expression:
        if self._tokens.next.source == "(":
            return self._parenthesised()
        sign = "-" if self._tokens.accept("-") else ""
        kind, source = self._tokens.take()
        match kind:
            case "integer":
                return Literal(to_integer(sign + source))
            case "real":
                return Literal(float(sign + source))
            case "text" if not sign:
                return Literal(unquote(source))
            case "name" if not sign and source in methods.CONSTANTS:
                return Literal(methods.CONSTANTS[source])
            case "name" if not sign:
                return Name(source if source == DOM else self._declared(source))
        raise ScriptSyntaxError(f"unexpected {sign + source!r}")

    def _declared(self, name: str) -> str:
        if name not in self._variables:
            raise ScriptSyntaxError(f"{name!r} is not declared")
        return name
