#!/usr/bin/env python3
"""Checks the product's layers from its include lines.

  ports/      the classes; of shell/ it may include only shell/com/
  shell/com/  the machinery the classes stand on; nothing of ports/ or of
              the rest of shell/
  shell/      of ports/ only the class table (ClassTable.cpp) includes
  platform/   nothing of ports/ or shell/

and no files of the product include each other in a cycle.
Usage: check-layers.py SOURCE_ROOT
"""
import os
import re
import sys

PRODUCT = ("ports", "shell", "platform")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def product_files(root):
    for top in PRODUCT:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, source, included):
    """The repository path an include names: beside the file, else from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), included)).replace(os.sep, "/")
    if os.path.exists(os.path.join(root, beside)):
        return beside
    if os.path.exists(os.path.join(root, included)):
        return included
    return None  # generated, or the platform's


def broken_rule(source, target):
    if source.startswith("ports/") and target.startswith("shell/") and not target.startswith("shell/com/"):
        return "ports/ includes from shell/ only shell/com/"
    if source.startswith("shell/com/") and (target.startswith("ports/") or
                                            (target.startswith("shell/") and not target.startswith("shell/com/"))):
        return "shell/com/ includes nothing of ports/ or of the rest of shell/"
    if source.startswith("shell/") and target.startswith("ports/") and source != "shell/ClassTable.cpp":
        return "only shell/ClassTable.cpp includes ports/"
    if source.startswith("platform/") and target.startswith(("ports/", "shell/")):
        return "platform/ includes nothing of ports/ or shell/"
    return None


def cycles(graph):
    found, state = [], {}

    def visit(node, path):
        state[node] = "open"
        path.append(node)
        for target in sorted(graph.get(node, ())):
            if state.get(target) == "open":
                found.append(path[path.index(target):] + [target])
            elif target not in state:
                visit(target, path)
        path.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node, [])
    return found


def main():
    root = sys.argv[1]
    graph, faults = {}, []
    for source in sorted(product_files(root)):
        with open(os.path.join(root, source), encoding="utf-8") as f:
            included = INCLUDE.findall(f.read())
        graph[source] = set()
        for name in included:
            target = resolve(root, source, name)
            if not target:
                continue
            graph[source].add(target)
            rule = broken_rule(source, target)
            if rule:
                faults.append(f"{source} includes {target}: {rule}")
    for cycle in cycles(graph):
        faults.append("include cycle: " + " -> ".join(cycle))
    for fault in faults:
        print("FAIL:", fault)
    print(f"{len(graph)} files, {sum(len(t) for t in graph.values())} includes of the product's own files checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
