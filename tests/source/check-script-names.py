#!/usr/bin/env python3
"""Checks that each top-level function and variable of the shipped JScript
tools is declared once. JScript lets a later declaration of the same name
replace an earlier one without a word, so a second `function probe` silently
changes what every caller of the first one runs.
Usage: check-script-names.py SCRIPT...
"""
import collections
import re
import sys

DECLARATION = re.compile(r"^(?:function\s+([A-Za-z_$][\w$]*)\s*\(|var\s+(.*))")
NAME = re.compile(r"(?:^|,)\s*([A-Za-z_$][\w$]*)\s*(?==|,|;|$)")


def top_level_names(text):
    """Names declared at the start of a line at brace depth 0 (the tools'
    layout: top-level code is not indented)."""
    depth = 0
    for number, line in enumerate(text.splitlines(), 1):
        if depth == 0:
            match = DECLARATION.match(line)
            if match and match.group(1):
                yield match.group(1), number
            elif match:
                # var A = 1, B = 2; only the names before '=' at the outer level
                outer = re.sub(r"\[[^\]]*\]|\{[^}]*\}|\([^)]*\)|\"(?:\\.|[^\"])*\"", "", match.group(2))
                for name in NAME.findall(outer):
                    yield name, number
        code = re.sub(r"\"(?:\\.|[^\"\\])*\"|'(?:\\.|[^'\\])*'|//.*$", "", line)
        depth += code.count("{") - code.count("}")


def main(paths):
    problems = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            seen = collections.defaultdict(list)
            for name, number in top_level_names(f.read()):
                seen[name].append(number)
        problems += ["%s: %s is declared on lines %s" % (path, name, ", ".join(map(str, lines)))
                     for name, lines in sorted(seen.items()) if len(lines) > 1]
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("script names: each declared once in %d script(s)" % len(paths))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
