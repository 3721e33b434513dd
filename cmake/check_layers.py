#!/usr/bin/env python3
"""Checks that the program's sources keep to their layers.

    check_layers.py SOURCE_DIR [STAMP]

- Each folder includes only from the folders below it (LAYERS).
- No two units include each other, directly or round a circle: a unit is a
  header and its source file (Forms.h and Forms.cpp).
- A toolkit's or system's own headers are included in its folder alone:
  Qt's and the X server's in platform/qt/, Win32's in platform/win32/,
  POSIX's in platform/posix/.

Tests, benchmarks and fuzz targets are not checked: they may reach any
layer. Prints what is wrong and exits with 1; writes STAMP when all is well.
"""
import os
import re
import sys

# Folder: the folders its files may include from (besides its own).
LAYERS = {
    "mainwindow/logic": [],
    "platform/system": [],
    "platform/posix": ["platform/system"],
    "pictures": ["platform/system"],
    # The plain headers the class library reaches each system through, in
    # the class library's own terms.
    "platform/backend": ["platform", "platform/system", "pictures"],
    "platform": ["platform/backend", "platform/system", "pictures"],
    # The program's own Wayland client: plain types of its own, reached by
    # platform/qt's windows.
    "platform/wayland": [],
    "platform/qt": ["platform", "platform/backend", "platform/system", "pictures", "platform/wayland"],
    "platform/win32": ["platform", "platform/backend", "platform/system", "pictures"],
    "mainwindow": ["mainwindow/logic", "platform", "platform/system", "pictures"],
    "decoder": ["pictures", "platform/system"],
    "app": ["mainwindow", "mainwindow/logic", "platform", "platform/system", "pictures"],
}

# Folder: the angle-bracket includes that only it may use.
CONFINED = {
    "platform/qt": re.compile(r"^(Q\w+|qpa/.*|xcb/.*|X11/.*)$"),
    "platform/win32": re.compile(
        r"^(windows|winuser|wingdi|winbase|shellapi|shlobj|shlwapi|commctrl|aclapi|sddl|objbase|ole2|io|"
        r"dwmapi|shellscalingapi|userenv|processthreadsapi|synchapi|tlhelp32|wtsapi32)\.h$",
        re.IGNORECASE),
    "platform/posix": re.compile(r"^(unistd|dirent|pwd|poll|spawn|seccomp|sys/.*)\.h$"),
    "platform/wayland": re.compile(r"^(wayland-.*|xkbcommon/.*|linux/input.*)\.h$"),
}

# Folder: the folders whose confined headers it may use too.
SHARED = {
    # A Wayland client hands the compositor file descriptors of shared
    # memory: POSIX's calls.
    "platform/wayland": ["platform/posix"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SUFFIXES = (".h", ".cpp")


def sources(top):
    for folder in LAYERS:
        path = os.path.join(top, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if name.endswith(SUFFIXES):
                yield folder, name


def main(argv):
    top = os.path.abspath(argv[1])
    files = list(sources(top))
    headers = {}
    for folder, name in files:
        if name.endswith(".h"):
            headers.setdefault(name, []).append(folder)
    known = {f"{folder}/{name}" for folder, name in files}

    def resolve(folder, included):
        """The project file an include names, or None for another library's."""
        for candidate in (f"{folder}/{included}", included, f"platform/{included}"):
            candidate = os.path.normpath(candidate)
            if candidate in known:
                return candidate
        places = headers.get(os.path.basename(included), [])
        if len(places) == 1 and "/" not in included:
            return f"{places[0]}/{included}"
        return None

    problems = []
    edges = {}
    for folder, name in files:
        text = open(os.path.join(top, folder, name), encoding="utf-8").read()
        unit = f"{folder}/{os.path.splitext(name)[0]}"
        edges.setdefault(unit, set())
        for bracket, included in INCLUDE.findall(text):
            where = f"{folder}/{name}"
            if bracket == "<":
                for owner, pattern in CONFINED.items():
                    if owner != folder and owner not in SHARED.get(folder, []) and pattern.match(included):
                        problems.append(f"{where}: <{included}> belongs in {owner}/ alone")
                continue
            target = resolve(folder, included)
            if target is None:
                continue
            target_folder = os.path.dirname(target)
            if target_folder != folder and target_folder not in LAYERS[folder]:
                problems.append(f"{where}: includes {target}, which {folder}/ must not reach")
            target_unit = os.path.splitext(target)[0]
            if target_unit != unit:
                edges[unit].add(target_unit)

    for circle in circles(edges):
        problems.append("units that include each other: " + " -> ".join(circle + [circle[0]]))

    if problems:
        print("The sources leave their layers:", file=sys.stderr)
        for problem in problems:
            print("  " + problem, file=sys.stderr)
        return 1
    if len(argv) > 2:
        with open(argv[2], "w", encoding="utf-8") as stamp:
            stamp.write("layers kept\n")
    return 0


def circles(edges):
    """Each group of units that reach one another (Tarjan), as one circle through them."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(unit):
        index[unit] = low[unit] = counter[0]
        counter[0] += 1
        stack.append(unit)
        on_stack.add(unit)
        for other in sorted(edges.get(unit, ())):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == unit:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for unit in sorted(edges):
        if unit not in index:
            visit(unit)
    return [path_through(edges, group) for group in groups]


def path_through(edges, group):
    """A circle within `group`, starting from its first unit, for the message."""
    members = set(group)
    start = group[0]
    path, seen = [start], {start}
    while True:
        nexts = sorted(u for u in edges.get(path[-1], ()) if u in members)
        if start in nexts and len(path) > 1:
            return path
        fresh = [u for u in nexts if u not in seen]
        if not fresh:
            return path
        path.append(fresh[0])
        seen.add(fresh[0])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
