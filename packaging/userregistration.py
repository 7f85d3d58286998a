#!/usr/bin/env python3
"""Writes the simulator kit's register.js, the per-user registration of a
development copy, from its template and the component's own registration:

  userregistration.py --template JS --script RGS... --idl IDL --output FILE

The rows are those of self-registration (registry.py: the registry scripts,
then the type library's entries), so the kit writes what regsvr32 and the
packages write, below HKEY_CURRENT_USER\\Software\\Classes instead.
"""

import argparse
import json

import registry

PLACEHOLDER = "/*@REGISTRATION@*/null"
# The registry's folders of classes: a key directly below one of them is one
# registration's own (a class, an interface, a type library).
FOLDERS = ("CLSID", "Interface", "TypeLib")
PLATFORM = "%TYPELIB_PLATFORM%"


def owned_key(key):
    """The key a row belongs to and that removing the registration deletes:
    a type library's entry for one platform, a key below a folder of classes,
    or a key of its own directly below the classes (a ProgID)."""
    parts = key.split("\\")
    if PLATFORM in parts:
        return "\\".join(parts[:parts.index(PLATFORM) + 1])
    if parts[0].upper() in (folder.upper() for folder in FOLDERS):
        return "\\".join(parts[:2])
    return parts[0]


def registration(rows):
    """The REGISTRATION object of register.js for ROWS."""
    shared, per_view = [], []
    for row in rows:
        key = owned_key(row.key)
        own_list = shared if row.shared and PLATFORM not in key else per_view
        if key not in own_list:
            own_list.append(key)
    folders = [folder for folder in FOLDERS
               if any(key.upper().startswith(folder.upper() + "\\") for key in shared + per_view
                      if PLATFORM not in key)]
    return {
        "rows": [[row.key, row.name, row.value] for row in rows],
        "shared": shared,
        "perView": per_view,
        "containers": folders,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--template", required=True)
    parser.add_argument("--script", nargs="+", required=True)
    parser.add_argument("--idl", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    with open(args.template, encoding="ascii") as template:
        text = template.read()
    if text.count(PLACEHOLDER) != 1:
        raise SystemExit(f"{args.template}: expected {PLACEHOLDER} once")
    data = registration(registry.self_registration_rows(args.script, args.idl))
    code = "{\n" + ",\n".join(
        f'  "{name}": [\n' + ",\n".join("    " + json.dumps(item) for item in items) + "\n  ]"
        for name, items in data.items()) + "\n}"
    with open(args.output, "w", encoding="ascii", newline="\r\n") as output:
        output.write(text.replace(PLACEHOLDER, code))


if __name__ == "__main__":
    main()
