"""The interface check catches a fault in every copy: a renamed argument, swapped slots, a new
version, a renamed or missing result, a changed identifier, in the definition or in one copy.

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
H, C, IDL, PY, JS, ABI = ci.HEADER, ci.C_HEADER, ci.IDL, ci.PYTHON_PACKAGE, ci.JAVASCRIPT, ci.DEFINITION
PY_TABLES = ci.PYTHON_ABI
NAMED = (H, C, IDL, PY)  # the copies that name arguments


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
     {f: "slot 3" for f in NAMED}),
    ("two slots swapped in the definition", ABI, swap("SetOctaves", "Lerp"),
     {H: "INoise slot 5", C: "INoise slot 5", IDL: "INoise slot 5", PY: "INoise slot 5", JS: "INoise slot 5"}),
    ("a new version in the definition", ABI, sub(r"^version .*$", "version 0.9.0"),
     {PY: "version"}),
    ("a new result code in the definition", ABI, sub(r"^(result S_FALSE .*)$", r"\1\nresult E_ABORT 0x80004004"),
     {H: "E_ABORT", C: "E_ABORT", PY: "E_ABORT", JS: "E_ABORT"}),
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
    ("an argument renamed in Python", PY_TABLES, sub(r"\"i32 sourcePitch\"", "\"i32 pitch\"", count=1),
     {PY: "INoiseColor slot 20"}),
    ("two slots swapped in Python", PY_TABLES, swap("GetDrift", "GetScale"), {PY: "slot 8"}),
    ("a result name changed in Python", PY_TABLES, sub(r"\"E_FAIL\"", "\"E_FAILED\""), {PY: "E_FAIL"}),
    ("a new version in Python", "python/zorvane/__init__.py", sub(r"^__version__ = .*$", "__version__ = \"0.2.0\""),
     {PY: "version"}),
    ("two slots swapped in JavaScript", JS, swap("SetAmplitude", "SetOffset"), {JS: "slot 14"}),
    ("an argument kind changed in JavaScript", JS, sub(r"\[\"Lerp\", \"uuu\"\]", "[\"Lerp\", \"iuu\"]"),
     {JS: "INoise slot 6"}),
    ("INoise2's value slots moved in JavaScript", JS, sub(r"INoise2: \[6, ", "INoise2: [5, "), {JS: "INoise2 returns values"}),
    ("a result code dropped in JavaScript", JS, sub(r"^.*\"SELFREG_E_CLASS\".*\n", ""), {JS: "SELFREG_E_CLASS"}),
    ("an identifier changed in JavaScript", JS, sub(r"0xa400253a", "0xa400253f"), {JS: "INoise: identifier"}),
]


class InterfaceCheck(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="zorvane-abi-"))
        self.addCleanup(shutil.rmtree, self.root)
        for relative in (ABI, H, C, IDL, JS):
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

    def test_an_unreadable_copy_is_a_problem_not_a_pass(self):
        (self.root / JS).write_text("// no tables here\n")
        _, problems = ci.check(self.root)
        self.assertTrue(any(p.startswith(JS + ": cannot read it") for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
