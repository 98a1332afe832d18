#!/usr/bin/env python3
"""Checks that every include between folders of src/ follows the floor plan in src/README.md.

A folder may include its own headers and those of the folders its row lists; a row may list
only folders on lower floors, so no two folders can include each other, directly or around a
circle. Prints each include that breaks the plan and exits 1 when there is any.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PLAN = os.path.join(ROOT, "src", "README.md")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/')
ROW = re.compile(r"^\|\s*(\d+)\s*\|\s*`([a-z_]+)`\s*\|[^|]*\|([^|]*)\|\s*$")


def read_plan():
    floors, allowed = {}, {}
    with open(PLAN, encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line)
            if not m:
                continue
            floor, folder, may = int(m.group(1)), m.group(2), m.group(3)
            floors[folder] = floor
            allowed[folder] = set(re.findall(r"`([a-z_]+)`", may))
    return floors, allowed


def main():
    floors, allowed = read_plan()
    if not floors:
        print(f"{PLAN}: no floor plan rows found")
        return 1
    problems = []
    for folder, names in sorted(allowed.items()):
        for name in sorted(names):
            if name not in floors:
                problems.append(f"src/README.md: {folder} may include {name}, which has no row")
            elif floors[name] >= floors[folder]:
                problems.append(f"src/README.md: {folder} (floor {floors[folder]}) may include {name} "
                                f"(floor {floors[name]}), which is not below it")
    src = os.path.join(ROOT, "src")
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in floors:
            problems.append(f"src/{folder}/: folder has no row in the floor plan")
            continue
        for dirpath, _, files in os.walk(path):
            for name in sorted(files):
                file = os.path.join(dirpath, name)
                rel = os.path.relpath(file, ROOT)
                with open(file, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if target == folder or target in allowed[folder]:
                            continue
                        if target not in floors:
                            problems.append(f"{rel}:{number}: includes {target}/, which has no row in the floor plan")
                            continue
                        way = "up" if floors[target] > floors[folder] else "across" if floors[target] == floors[folder] else "outside its list"
                        problems.append(f"{rel}:{number}: {folder} (floor {floors[folder]}) includes "
                                        f"{target} (floor {floors[target]}): {way}")
    for p in problems:
        print(p)
    print(f"floor check: {len(problems)} problem(s)" if problems else "floor check: every include follows the plan")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
