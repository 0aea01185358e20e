"""XML-RPC in the CCU's dialect.

Text is ISO-8859-1 whatever the prolog says, only the five named entities are decoded, and doubles
are written with six decimals. Decoders raise ProtocolError.
"""

import re
from xml.etree import ElementTree
from xml.etree.ElementTree import Element

from .rpc import CHARSET, Call, Fault, ProtocolError, Value

_PROLOG = f'<?xml version="1.0" encoding="{CHARSET}"?>\r\n'
_ANY_PROLOG = re.compile(r"\A<\?xml[^>]*\?>")
_ENTITIES = str.maketrans({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;"})


def escape(text: str) -> str:
    """Replaces the five XML characters by their named entities, and nothing else."""
    return text.translate(_ENTITIES)


def encode_call(call: Call) -> bytes:
    params = "".join(f"<param>{_write(param)}</param>" for param in call.params)
    name = f"<methodName>{escape(call.method)}</methodName>"
    return _document("methodCall", f"{name}\r\n<params>{params}</params>")


def encode_reply(reply: Value | Fault) -> bytes:
    if isinstance(reply, Fault):
        return _document("methodResponse", f"<fault>\r\n\t{_write(reply.to_value())}\r\n</fault>")
    return _document("methodResponse", f"<params><param>\r\n\t{_write(reply)}\r\n</param></params>")


def decode_call(data: bytes) -> Call:
    root = _parse(data, "methodCall")
    params = tuple(_read(_child(param, "value")) for param in root.iterfind("params/param"))
    return Call(_child(root, "methodName").text or "", params)


def decode_reply(data: bytes) -> Value:
    """Returns the reply's value or raises its Fault. A reply without a value is malformed."""
    root = _parse(data, "methodResponse")
    if root.find("fault") is not None:
        raise Fault.from_value(_read(_child(root, "fault/value")))
    return _read(_child(root, "params/param/value"))


def _document(root: str, content: str) -> bytes:
    return f"{_PROLOG}<{root}>{content}</{root}>\r\n".encode(CHARSET)


def _write(value: Value) -> str:
    match value:
        case str():
            content = escape(value)
        case bool():
            content = f"<boolean>{value:d}</boolean>"
        case int():
            content = f"<i4>{value}</i4>"
        case float():
            content = f"<double>{value:f}</double>"
        case list() | tuple():
            content = f"<array><data>{''.join(map(_write, value))}</data></array>"
        case dict():
            members = (
                f"<member><name>{escape(name)}</name>{_write(member)}</member>"
                for name, member in value.items()
            )
            content = f"<struct>{''.join(members)}</struct>"
        case _:
            raise TypeError(f"not an RPC value: {value!r}")
    return f"<value>{content}</value>"


def _parse(data: bytes, root_tag: str) -> Element:
    text = _ANY_PROLOG.sub("", data.decode(CHARSET)).strip()
    # Unlike a conforming parser, the CCU leaves numeric references and carriage returns alone.
    text = text.replace("&#", "&amp;#").replace("\r", "&#13;")
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        raise ProtocolError(f"malformed XML: {error}") from error
    if root.tag != root_tag:
        raise ProtocolError(f"expected <{root_tag}>, found <{root.tag}>")
    return root


def _child(parent: Element, path: str) -> Element:
    child = parent.find(path)
    if child is None:
        raise ProtocolError(f"<{parent.tag}> lacks {path}")
    return child


def _read(value: Element) -> Value:
    if len(value) == 0:
        return value.text or ""
    typed = value[0]
    text = typed.text or ""
    try:
        match typed.tag:
            case "string":
                return text
            case "boolean" if text in ("0", "1"):
                return text == "1"
            case "i4" | "int" if -(2**31) <= int(text) < 2**31:
                return int(text)
            case "double":
                return float(text)
            case "array":
                return [_read(item) for item in _child(typed, "data")]
            case "struct":
                return {_child(m, "name").text or "": _read(_child(m, "value")) for m in typed}
    except ValueError as error:
        raise ProtocolError(f"invalid <{typed.tag}>: {text!r}") from error
    raise ProtocolError(f"unsupported <{typed.tag}>: {text!r}")
