#!/usr/bin/env python3
"""Checks that every include and every call between folders of src/ follows the floor plan in
src/README.md.

A folder may include its own headers and those of the folders its row lists; a row may list
only folders on lower floors, so no two folders can include each other, directly or around a
circle. A declaration can still reach upward past that rule (a function declared on a lower
floor and defined on a higher one), so with --objects the check also reads the runner library's
object files: a folder may use only symbols that it, or a folder its row lists, defines. Symbols
that no folder of src/ defines (outside libraries, generated sources) are not the plan's.

Prints each include and each use that breaks the plan and exits 1 when there is any.

    check_floors.py [--root TREE] [--objects build/<tree>/CMakeFiles/vxrunner.dir]
"""
import argparse
import os
import re
import subprocess
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/')
ROW = re.compile(r"^\|\s*(\d+)\s*\|\s*`([a-z_]+)`\s*\|[^|]*\|([^|]*)\|\s*$")
# nm's letters for a global definition (weak ones too: an inline function or template copy in the
# user's own folder or a listed one is as good as any) and for a use.
DEFINED = set("BCDGRSTVWiu")
USED = set("Uvw")


def read_plan(root):
    floors, allowed = {}, {}
    with open(os.path.join(root, "src", "README.md"), encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line)
            if not m:
                continue
            floor, folder, may = int(m.group(1)), m.group(2), m.group(3)
            floors[folder] = floor
            allowed[folder] = set(re.findall(r"`([a-z_]+)`", may))
    return floors, allowed


def way(floors, folder, target):
    if floors[target] > floors[folder]:
        return "up"
    return "across" if floors[target] == floors[folder] else "outside its list"


def check_plan(floors, allowed):
    problems = []
    for folder, names in sorted(allowed.items()):
        for name in sorted(names):
            if name not in floors:
                problems.append(f"src/README.md: {folder} may include {name}, which has no row")
            elif floors[name] >= floors[folder]:
                problems.append(f"src/README.md: {folder} (floor {floors[folder]}) may include {name} "
                                f"(floor {floors[name]}), which is not below it")
    return problems


def check_includes(root, floors, allowed):
    problems = []
    src = os.path.join(root, "src")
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
                rel = os.path.relpath(file, root)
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
                        problems.append(f"{rel}:{number}: {folder} (floor {floors[folder]}) includes "
                                        f"{target} (floor {floors[target]}): {way(floors, folder, target)}")
    return problems


def object_files(root, objects, floors):
    """The library's object files of each folder of src/, as (folder, path relative to objects).
    An object whose source is gone from the tree is a leftover of an earlier build: skipped."""
    found = []
    src = os.path.join(objects, "src")
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(".o"):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), objects)
            folder = rel.split(os.sep)[1]
            if folder in floors and os.path.exists(os.path.join(root, rel[:-len(".o")])):
                found.append((folder, rel))
    return found


def read_symbols(objects, files):
    """Runs nm once over every object; returns {object: (defined set, used set)} of mangled names."""
    symbols = {rel: (set(), set()) for rel in files}
    run = subprocess.run(["nm", "-A", "-P", *files], cwd=objects, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"nm failed: {run.stderr.strip()}")
    for line in run.stdout.splitlines():
        # "file: name type [value size]"; the file name ends at the first ": ".
        file, _, rest = line.partition(": ")
        fields = rest.split()
        if file not in symbols or len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind in DEFINED:
            symbols[file][0].add(name)
        elif kind in USED:
            symbols[file][1].add(name)
    return symbols


def demangle(names):
    names = sorted(names)
    if not names:
        return {}
    run = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True, text=True)
    plain = run.stdout.splitlines() if run.returncode == 0 else []
    return dict(zip(names, plain)) if len(plain) == len(names) else {n: n for n in names}


def check_calls(root, objects, floors, allowed):
    files = object_files(root, objects, floors)
    if not files:
        return [f"{objects}: no object files of src/ folders (build the vxrunner library first)"]
    folder_of = dict((rel, folder) for folder, rel in files)
    symbols = read_symbols(objects, [rel for _, rel in files])
    definers = defaultdict(set)
    for rel, (defined, _) in symbols.items():
        for name in defined:
            definers[name].add(folder_of[rel])
    found = []
    for rel, (_, used) in sorted(symbols.items()):
        folder = folder_of[rel]
        for name in used:
            where = definers.get(name)
            if not where or folder in where or where & allowed[folder]:
                continue
            found.append((rel, folder, name, sorted(where, key=lambda f: (floors[f], f))))
    plain = demangle({name for _, _, name, _ in found})
    problems = []
    for rel, folder, name, where in found:
        homes = ", ".join(f"{f} (floor {floors[f]}): {way(floors, folder, f)}" for f in where)
        problems.append(f"{rel}: {folder} (floor {floors[folder]}) uses {plain[name]}, defined in {homes}")
    return sorted(problems)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the tree whose src/ and src/README.md are checked")
    parser.add_argument("--objects", help="the runner library's object folder "
                        "(build/<tree>/CMakeFiles/vxrunner.dir); without it calls are not checked")
    args = parser.parse_args(argv)
    root = os.path.normpath(args.root)
    floors, allowed = read_plan(root)
    if not floors:
        print(f"{os.path.join(root, 'src', 'README.md')}: no floor plan rows found")
        return 1
    problems = check_plan(floors, allowed) + check_includes(root, floors, allowed)
    if args.objects:
        if not os.path.isdir(args.objects):
            problems.append(f"{args.objects}: no such object folder")
        else:
            problems += check_calls(root, os.path.normpath(args.objects), floors, allowed)
    for p in problems:
        print(p)
    what = "include and call" if args.objects else "include (calls not checked: no --objects)"
    print(f"floor check: {len(problems)} problem(s)" if problems else f"floor check: every {what} follows the plan")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
