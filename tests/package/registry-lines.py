#!/usr/bin/env python3
"""Prints a Wine prefix's registry as sorted lines, one per key and per value:
  registry-lines.py PREFIX
reads PREFIX/system.reg (HKLM) and PREFIX/user.reg (HKCU), as the prefix's
wineserver wrote them on exit, and prints
  hklm\\software\\classes\\clsid\\{...}
  hklm\\software\\classes\\clsid\\{...}\\inprocserver32\\|@="C:\\\\PROG~FBU\\\\..."
Key paths and value names are lower-cased (the registry ignores their case);
values stay as the file writes them. Both registry views are in it: the
32-bit view's own keys below ...\\wow6432node. Timestamps are left out, so
that two states compare with comm or diff.
"""

import re
import sys

VALUE = re.compile(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$')


def lines_of(path, root):
    key = None
    out = []
    with open(path, encoding="utf-8", errors="surrogateescape") as registry:
        text = registry.read().replace("\\\n", "")  # continued hex values
    for line in text.splitlines():
        if line.startswith("["):
            key = root + "\\" + line[1:line.rindex("]")].replace("\\\\", "\\").lower()
            out.append(key)
        elif key and not line.startswith("#"):
            match = VALUE.match(line.strip())
            if match:
                out.append(f"{key}\\|{match.group(1).lower()}={match.group(2)}")
    return out


def main():
    prefix = sys.argv[1]
    lines = lines_of(f"{prefix}/system.reg", "hklm") + lines_of(f"{prefix}/user.reg", "hkcu")
    sys.stdout.write("".join(line + "\n" for line in sorted(lines)))


if __name__ == "__main__":
    main()
