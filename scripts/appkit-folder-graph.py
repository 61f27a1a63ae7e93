#!/usr/bin/env python3
"""Prints which AppKit folders include headers of which others, and fails when the folders form a cycle.

Usage: scripts/appkit-folder-graph.py [module folder]   (default: Sources/QuillmoorAppKit next to this script)
An include counts when its path names a file of the module ("Outline/ProcessTreeModel.h"); the core and design
modules share some folder names, so the file must exist in the module, not just the folder. A folder is a
top-level folder of the module, or one of the nested folders listed in NESTED, which count as folders of
their own (so Outline/Cells may be used by Outline but must not use it).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

NESTED = ("Outline/Cells",)


def folder_of(path):
    """The folder a module-relative path belongs to, or None for a file at the module's top."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    for nested in NESTED:
        if path.startswith(nested + "/"):
            return nested
    return parts[0]


def folder_graph(root):
    graph = {}
    for directory, _, files in os.walk(root):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(directory, name)
            source = folder_of(os.path.relpath(path, root).replace(os.sep, "/"))
            if source is None:
                continue  # a file at the module's top belongs to no folder
            targets = graph.setdefault(source, set())
            with open(path, encoding="utf-8") as f:
                for included in INCLUDE.findall(f.read()):
                    target = folder_of(included)
                    if target is not None and target != source and os.path.isfile(os.path.join(root, included)):
                        targets.add(target)
    return graph


def find_cycle(graph):
    """One cycle as a list of folders (first repeated at the end), or None."""
    state = {}  # absent: unvisited, 1: on the current path, 2: done
    path = []

    def visit(node):
        state[node] = 1
        path.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.join(here, "..", "Sources", "QuillmoorAppKit")
    graph = folder_graph(root)
    for folder in sorted(graph):
        print(f"{folder} -> {' '.join(sorted(graph[folder])) or '(none)'}")
    cycle = find_cycle(graph)
    if cycle:
        print("cycle: " + " -> ".join(cycle), file=sys.stderr)
        return 1
    print("no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
