"""The header's comment check finds each kind of fault planted in a copy of the header."""
import os
import re
import tempfile
import unittest
from pathlib import Path

import check_header_docs

HEADER = Path(os.environ.get("ZORVANE_SOURCE_DIR", "../..")) / "include/zorvane/zorvane.h"


class PlantedFaults(unittest.TestCase):
    def check(self, text):
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / "zorvane.h"
            path.write_text(text)
            return check_header_docs.faults(path)

    def test_the_header_itself_passes(self):
        self.assertEqual(check_header_docs.faults(HEADER), [])

    def test_each_fault_is_named(self):
        text = HEADER.read_text()
        cases = [
            ("a method without its comment",
             re.sub(r"(?m)(?:^ *///.*\n)+(?= *virtual HRESULT ZORVANE_CALL SetAlphaMode)", "", text),
             "INoiseColor::SetAlphaMode has no /// comment"),
            ("a parameter without @param",
             text.replace("/// @param dy pixels per frame along y, any value.\n", "", 1),
             "INoiseColor::SetDrift: parameter 'dy' has no @param"),
            ("an @param of a name the method does not take",
             text.replace("/// @param offY pixels along y", "/// @param offZ pixels along y", 1),
             "INoiseWarp::SetOffset: @param 'offZ' names no parameter"),
            ("an HRESULT without its codes",
             text.replace("    /// @retval S_OK always.\n    virtual HRESULT ZORVANE_CALL SetKeyColor",
                          "    virtual HRESULT ZORVANE_CALL SetKeyColor", 1),
             "INoiseColor::SetKeyColor: no @retval or @return"),
            ("an export without its comment",
             re.sub(r"(?m)(?:^///.*\n)+(?=ZORVANE_IMPORT HRESULT DllCanUnloadNow)", "", text),
             "DllCanUnloadNow has no /// comment"),
        ]
        for what, planted, expected in cases:
            with self.subTest(what):
                self.assertNotEqual(planted, text, "the fault was not planted")
                found = self.check(planted)
                self.assertTrue(any(expected in f for f in found), f"{expected!r} not in {found}")


if __name__ == "__main__":
    unittest.main()
