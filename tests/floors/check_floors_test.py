#!/usr/bin/env python3
"""The floor check on a small tree of its own: real object files, compiled here, whose folders
call each other across the plan. The check on the runner itself is the CTest test `floors`.

The C++ compiler is $CXX, else c++.
"""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_floors.py")
COMPILER = os.environ.get("CXX", "c++")

PLAN = """| floor | folder | holds | may include |
|---|---|---|---|
| 0 | `low` | the ground | (none) |
| 1 | `mid` | one side | `low` |
| 1 | `side` | the other side | `low` |
| 2 | `high` | the top | `low`, `mid`, `side` |
"""

# What each folder defines; every case adds one file that uses something.
BASE = {
    "low/base.cpp": "int Low_Base(int x) { return x + 1; }\n",
    "side/side.cpp": "int Side_Thing() { return 7; }\n",
    "high/top.cpp": "int High_Top(int x) { return x * 2; }\n"
                    "namespace ns { struct Widget { int Size() const; }; int Widget::Size() const { return 3; } }\n"
                    "bool g_HighSwitch = false;\n",
}
GENERATED = "int Generated_Font() { return 5; }\n"


class FloorCheckOnObjects(unittest.TestCase):
    def run_check(self, uses, gone=None, built=True):
        """Builds the tree with BASE plus uses ({path: source}), compiles every source to
        objects/src/<path>.o (and gone, whose source is then deleted), and runs the check on the
        objects; unless built, on an empty object folder."""
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src"))
            with open(os.path.join(root, "src", "README.md"), "w") as f:
                f.write(PLAN)
            out = os.path.join(root, "objects")
            sources = dict(BASE, **uses, **(gone or {}))
            for rel, text in sources.items():
                self.compile(root, os.path.join("src", rel), text, os.path.join(out, "src", rel + ".o"))
            self.compile(root, "generated/fonts.cpp", GENERATED, os.path.join(out, "generated", "fonts.cpp.o"))
            for rel in gone or {}:
                os.remove(os.path.join(root, "src", rel))
            if not built:
                out = os.path.join(root, "empty")
                os.makedirs(out)
            run = subprocess.run([sys.executable, SCRIPT, "--root", root, "--objects", out], capture_output=True, text=True)
            return run.returncode, run.stdout

    def compile(self, root, rel, text, obj):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        subprocess.run([COMPILER, "-c", "-o", obj, path], check=True)

    def test_a_use_against_the_plan_fails_naming_symbol_object_and_both_floors(self):
        cases = [
            ("a call up", {"low/climb.cpp": "int High_Top(int);\nint Climb() { return High_Top(1); }\n"},
             ["src/low/climb.cpp.o: low (floor 0) uses High_Top(int), defined in high (floor 2): up"]),
            ("a member function up, demangled", {
                "mid/member.cpp": "namespace ns { struct Widget { int Size() const; }; }\n"
                                  "int Measure(const ns::Widget& w) { return w.Size(); }\n"},
             ["src/mid/member.cpp.o: mid (floor 1) uses ns::Widget::Size() const, defined in high (floor 2): up"]),
            ("a variable up", {"low/flag.cpp": "extern bool g_HighSwitch;\nbool Flag() { return g_HighSwitch; }\n"},
             ["src/low/flag.cpp.o: low (floor 0) uses g_HighSwitch, defined in high (floor 2): up"]),
            ("a call across one floor", {"mid/across.cpp": "int Side_Thing();\nint Across() { return Side_Thing(); }\n"},
             ["src/mid/across.cpp.o: mid (floor 1) uses Side_Thing(), defined in side (floor 1): across"]),
        ]
        for name, uses, expected in cases:
            with self.subTest(name):
                code, out = self.run_check(uses)
                self.assertEqual(code, 1, out)
                for line in expected:
                    self.assertIn(line, out.splitlines())
                self.assertIn("floor check: 1 problem(s)", out)

    def test_uses_the_plan_allows_pass(self):
        cases = [
            ("calls down", {"high/down.cpp": "int Low_Base(int);\nint Side_Thing();\n"
                                             "int Down() { return Low_Base(1) + Side_Thing(); }\n"}),
            ("the generated sources and outside libraries", {
                "low/outside.cpp": "#include <cstring>\nint Generated_Font();\n"
                                   "int Outside(const char* s) { return int(std::strlen(s)) + Generated_Font(); }\n"}),
        ]
        for name, uses in cases:
            with self.subTest(name):
                code, out = self.run_check(uses)
                self.assertEqual(code, 0, out)
                self.assertIn("floor check: every include and call follows the plan", out)

    def test_an_object_whose_source_is_gone_is_a_leftover_and_skipped(self):
        code, out = self.run_check({}, gone={"low/old.cpp": "int High_Top(int);\nint Old() { return High_Top(1); }\n"})
        self.assertEqual(code, 0, out)

    def test_without_object_files_the_check_fails_rather_than_passes(self):
        code, out = self.run_check({}, built=False)
        self.assertEqual(code, 1, out)
        self.assertIn("no object files of src/ folders", out)


if __name__ == "__main__":
    unittest.main()
