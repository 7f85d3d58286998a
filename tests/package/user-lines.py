#!/usr/bin/env python3
"""The lines of registry-lines.py that the simulator kit's per-user
registration of the DLL at PATH makes below HKCU\\Software\\Classes:
  user-lines.py win32|win64 PATH
one key line per key and one line per value, from the rows of
self-registration (packaging/registry.py) read independently of the kit's
script. The script writes the DLL's path in long form: Wine's
Scripting.FileSystemObject gives no short form.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging"))
import registry  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def main():
    platform, path = sys.argv[1], sys.argv[2]
    folder = path.rsplit("\\", 1)[0] + "\\"
    scripts = [os.path.join(ROOT, "resources", name) for name in ("RRASServer.rgs", "RASPort.rgs")]
    rows = registry.self_registration_rows(scripts, os.path.join(ROOT, "resources", "Orvantis.idl"))
    lines = set()
    for row in rows:
        key = "hkcu\\software\\classes\\" + row.key.replace("%TYPELIB_PLATFORM%", platform).lower()
        lines.add(key)
        if row.name == "*":
            continue
        value = (row.value.replace("%MODULE_LONG%", path).replace("%MODULE_DIR%", folder)
                 .replace("%MODULE%", path))
        name = "@" if row.name is None else '"%s"' % row.name.lower()
        lines.add('%s\\|%s="%s"' % (key, name, value.replace("\\", "\\\\").replace('"', '\\"')))
    sys.stdout.write("".join(line + "\n" for line in sorted(lines)))


if __name__ == "__main__":
    main()
