"""The registry entries that self-registration writes, read from its sources.

The class entries come from the two registry scripts that DllRegisterServer
runs; the type library's entries (the library, its interfaces) from the IDL
that the embedded type library is compiled from. Each entry is a Row: a key
below HKEY_CLASSES_ROOT, a value name (None: the default value; "*": the key
alone, without a value) and a text in which these stand for the DLL:
  %MODULE%            its path in short form, as the registry scripts write it
  %MODULE_LONG%       its path in long form, as the type library's entry has it
  %MODULE_DIR%        its folder, with a final backslash
  %TYPELIB_PLATFORM%  win32 or win64
"""

import re
from collections import namedtuple

Row = namedtuple("Row", "key name value shared")
# shared: the key is one for both registry views (the ProgIDs, the type
# library); False: each view has its own (the keys below CLSID and Interface).

# The marshaler of dual and oleautomation interfaces: the type library's own.
TYPELIB_MARSHALER = "{00020424-0000-0000-C000-000000000046}"


def _script_tokens(text):
    # Tokens are separated by white space; a quoted text may hold blanks.
    pattern = re.compile(r"'((?:[^']|'')*)'|([^\s']+)")
    for match in pattern.finditer(text):
        quoted, word = match.groups()
        if quoted is not None:
            yield ("text", quoted.replace("''", "'"))
        elif word in ("{", "}", "="):
            yield (word, word)
        else:
            yield ("word", word)


class _ScriptReader:
    def __init__(self, text, origin):
        self.tokens = list(_script_tokens(text))
        self.position = 0
        self.origin = origin

    def fail(self, what):
        raise ValueError(f"{self.origin}: {what} at token {self.position}")

    def peek(self):
        return self.tokens[self.position] if self.position < len(self.tokens) else (None, None)

    def take(self, kind=None):
        token = self.peek()
        if token[0] is None or (kind and token[0] != kind):
            self.fail(f"expected {kind or 'a token'}, found {token[1]!r}")
        self.position += 1
        return token

    def name(self):
        kind, text = self.take()
        if kind not in ("word", "text"):
            self.fail(f"expected a name, found {text!r}")
        return text

    def string_value(self):
        self.take("=")
        kind, letter = self.take("word")
        if letter.lower() != "s":
            self.fail(f"only string values are written, found type {letter!r}")
        return self.take("text")[1]

    def block(self, parent, rows):
        self.take("{")
        while self.peek()[0] != "}":
            self.item(parent, rows)
        self.take("}")

    def item(self, parent, rows):
        word = self.name()
        if word.lower() == "val":
            name = self.name()
            rows.append((parent, name, self.string_value()))
            return
        no_remove = word.lower() == "noremove"
        if word.lower() in ("noremove", "forceremove"):
            word = self.name()
        key = f"{parent}\\{word}" if parent else word
        has_value = self.peek()[0] == "="
        if has_value:
            rows.append((key, None, self.string_value()))
        has_block = self.peek()[0] == "{"
        if not has_value and not no_remove and not has_block:
            rows.append((key, "*", ""))
        if has_block:
            self.block(key, rows)


def script_rows(text, origin="script"):
    """The rows a registry script writes below HKCR, in script order."""
    reader = _ScriptReader(text, origin)
    root = reader.name()
    if root.upper() != "HKCR":
        reader.fail(f"root key {root!r} is not HKCR")
    rows = []
    reader.block("", rows)
    # Keys directly below HKCR other than CLSID are ProgIDs, one for both views.
    return [Row(key, name, value, key.split("\\")[0].upper() != "CLSID")
            for key, name, value in rows]


def _attributes(text):
    """The attribute list of an IDL item, as a dict of lower-case names."""
    found = {}
    for match in re.finditer(r"(\w+)\s*(?:\(([^)]*)\))?", text):
        found[match.group(1).lower()] = (match.group(2) or "").strip().strip('"')
    return found


def typelib_rows(idl):
    """The rows that registering the IDL's type library writes below HKCR."""
    items = re.finditer(r"\[([^\[\]]*)\]\s*(interface|library)\s+(\w+)", idl)
    rows = []
    library = None
    interfaces = []
    for match in items:
        attributes, kind, name = _attributes(match.group(1)), match.group(2), match.group(3)
        if kind == "library":
            library = (attributes, name)
        elif "dual" in attributes or "oleautomation" in attributes:
            interfaces.append((attributes, name))
    if library is None:
        raise ValueError("the IDL holds no library")
    attributes, _ = library
    libid = "{" + attributes["uuid"].upper() + "}"
    version = attributes.get("version", "0.0")
    flags = sum(bit for name, bit in (("restricted", 1), ("control", 2), ("hidden", 4))
                if name in attributes)
    key = f"TypeLib\\{libid}\\{version}"
    rows += [Row(key, None, attributes.get("helpstring", ""), True),
             Row(f"{key}\\0\\%TYPELIB_PLATFORM%", None, "%MODULE_LONG%", True),
             Row(f"{key}\\FLAGS", None, str(flags), True),
             Row(f"{key}\\HELPDIR", None, "%MODULE_DIR%", True)]
    for attributes, name in interfaces:
        key = "Interface\\{" + attributes["uuid"].upper() + "}"
        rows += [Row(key, None, name, False),
                 Row(f"{key}\\ProxyStubClsid", None, TYPELIB_MARSHALER, False),
                 Row(f"{key}\\ProxyStubClsid32", None, TYPELIB_MARSHALER, False),
                 Row(f"{key}\\TypeLib", None, libid, False),
                 Row(f"{key}\\TypeLib", "Version", version, False)]
    return rows


def self_registration_rows(scripts, idl_path):
    """Every row of DllRegisterServer: the scripts in order, then the type library."""
    rows = []
    for path in scripts:
        with open(path, encoding="latin-1") as script:
            rows += script_rows(script.read(), path)
    with open(idl_path, encoding="utf-8") as idl:
        rows += typelib_rows(idl.read())
    return rows
