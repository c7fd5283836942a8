"""The interface check catches a fault in every copy: a renamed argument, swapped slots, a new
version, a renamed or missing result, a changed identifier, in the definition or in one copy; a
generated table that is not what the definition gives.

Each case copies the definition and its copies into a temporary tree, plants one fault there and
runs the check on it; the check must name every file the fault shows in, with a hint of what.

    ZORVANE_SOURCE_DIR=... python3 -m unittest test_check_interfaces
"""
import os
import re
import shutil
import tempfile
import unittest
from pathlib import Path

import check_interfaces as ci

SOURCE = Path(os.environ.get("ZORVANE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
H, C, IDL, PY, ABI = ci.HEADER, ci.C_HEADER, ci.IDL, ci.PYTHON_PACKAGE, ci.DEFINITION
PY_TABLES, JS_TABLES = ci.PYTHON_ABI, ci.JAVASCRIPT_ABI
NAMED = (H, C, IDL)  # the hand-written copies that name arguments
STALE = "differs from what"  # a generated file that is not what the definition gives
GENERATED = {PY_TABLES: STALE, JS_TABLES: STALE}


def swap(first, second):
    """Swaps two words everywhere in a file, as swapped slots look to a reader."""
    def apply(text):
        return re.sub(r"\b(%s|%s)\b" % (first, second), lambda m: second if m.group(1) == first else first, text)
    return apply


def sub(pattern, replacement, count=0):
    return lambda text: re.sub(pattern, replacement, text, count=count, flags=re.M)


# (what, file the fault is planted in, the fault, {file that must be named: a hint in its problem})
CASES = [
    ("an argument renamed in the definition", ABI, sub(r"\breserved\b", "spare"),
     {**{f: "slot 3" for f in NAMED}, PY_TABLES: STALE}),  # JavaScript's tables name no arguments
    ("two slots swapped in the definition", ABI, swap("SetOctaves", "Lerp"),
     {H: "INoise slot 5", C: "INoise slot 5", IDL: "INoise slot 5", **GENERATED}),
    ("a new version in the definition", ABI, sub(r"^version .*$", "version 0.9.0"), GENERATED),
    ("a new result code in the definition", ABI, sub(r"^(result S_FALSE .*)$", r"\1\nresult E_ABORT 0x80004004"),
     {H: "E_ABORT", C: "E_ABORT", **GENERATED}),
    ("a noise type renamed in the definition", ABI, sub(r"kNoiseSmooth=smooth\b", "kNoiseSmooth=soft"), GENERATED),
    ("an argument renamed in the header", H, sub(r"\bampX\b", "amplitudeX"), {H: "INoiseWarp slot 6"}),
    ("an argument type changed in the header", H, sub(r"std::uint32_t color\)", "std::int32_t color)"),
     {H: "INoiseColor slot 27"}),
    ("two slots swapped in the header", H, swap("GetKeyColor", "SetKeyColor"), {H: "INoiseColor slot 26"}),
    ("a result code changed in the header", H, sub(r"0x80004001u", "0x80004003u"), {H: "E_NOTIMPL"}),
    ("an identifier changed in the header", H, sub(r"0xA4002539", "0xA4002599"), {H: "INoiseWarp: identifier"}),
    ("an argument renamed in the C header", C, sub(r"\bbyteCount\b", "size"), {C: "INoiseColor slot 22"}),
    ("two slots swapped in the C header", C, swap("GetKeyColor", "SetKeyColor"), {C: "INoiseColor slot 26"}),
    ("a method without the object first in the C header", C, sub(r"\(INoiseWarp\* self, ", "(", count=4),
     {C: "self"}),
    ("an identifier changed in the C header", C, sub(r"0xA4002539", "0xA4002599"), {C: "INoiseWarp: identifier"}),
    ("an argument renamed in the IDL", IDL, sub(r"\bbyteCount\b", "size"), {IDL: "SetColorTable"}),
    ("two slots swapped in the IDL", IDL, swap("SetAmplitude", "SetOffset"), {IDL: "slot 14"}),
    ("the class identifier changed in the IDL", IDL, sub(r"A4002537", "A4002530"), {IDL: "class identifier"}),
    ("an argument renamed in Python's tables", PY_TABLES, sub(r"\"sourcePitch\"", "\"pitch\"", count=1),
     {PY_TABLES: STALE}),
    ("two slots swapped in Python's tables", PY_TABLES, swap("GetDrift", "GetScale"), {PY_TABLES: STALE}),
    ("a version of its own in the Python package", "python/zorvane/__init__.py",
     sub(r"^__version__ = .*$", "__version__ = \"0.2.0\""), {PY: "__version__"}),
    ("two slots swapped in JavaScript's tables", JS_TABLES, swap("SetAmplitude", "SetOffset"), {JS_TABLES: STALE}),
    ("a result code dropped in JavaScript's tables", JS_TABLES, sub(r"^.*\"SELFREG_E_CLASS\".*\n", ""),
     {JS_TABLES: STALE}),
]


class InterfaceCheck(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="zorvane-abi-"))
        self.addCleanup(shutil.rmtree, self.root)
        for relative in (ABI, H, C, IDL, JS_TABLES):
            (self.root / relative).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(SOURCE / relative, self.root / relative)
        shutil.copytree(SOURCE / ci.PYTHON_PACKAGE, self.root / ci.PYTHON_PACKAGE,
                        ignore=shutil.ignore_patterns("__pycache__"))

    def test_the_tree_as_it_is_agrees(self):
        _, problems = ci.check(self.root)
        self.assertEqual([], problems)

    def test_every_planted_fault_is_named_where_it_shows(self):
        for what, planted, fault, expected in CASES:
            with self.subTest(what):
                path = self.root / planted
                original = path.read_text()
                changed = fault(original)
                self.assertTrue(original != changed, f"the fault ({what}) no longer applies to {planted}")
                path.write_text(changed)
                try:
                    _, problems = ci.check(self.root)
                finally:
                    path.write_text(original)
                for copy, hint in expected.items():
                    named = [p for p in problems if p.startswith(copy + ":")]
                    self.assertTrue(any(hint in p for p in named),
                                    f"{what}: no problem of {copy} mentions '{hint}'; the check said {problems}")
                unexpected = {p.split(":")[0] for p in problems} - set(expected)
                self.assertEqual(set(), unexpected, f"{what}: problems in copies that were not changed: {problems}")

    def test_a_missing_generated_file_is_a_problem_not_a_pass(self):
        (self.root / JS_TABLES).unlink()
        _, problems = ci.check(self.root)
        self.assertTrue(any(p.startswith(JS_TABLES + ": missing") for p in problems), problems)

    def test_the_generator_rewrites_what_it_finds_stale(self):
        path = self.root / PY_TABLES
        path.write_text(path.read_text().replace('"E_FAIL"', '"E_FAILED"'))
        self.assertNotEqual([], ci.check(self.root)[1])
        self.assertEqual(0, ci.zorvane_abi.main(["zorvane_abi.py", str(self.root), "--write"]))
        self.assertEqual([], ci.check(self.root)[1])


if __name__ == "__main__":
    unittest.main()
