"""The README runner's own faults: it passes a README whose commands all work and fails, naming
the README line, on each kind of fault it exists to catch (a failing command, with nothing after
it run; a code block that is not the file it names; a link to nothing; a frame that is not the
reference). Each case is a small stand-in repository of its own."""
import contextlib
import io
import struct
import tempfile
import unittest
from pathlib import Path

import check_readme

# A 2 x 2 frame as the README's hosts write it (PGM) and as the reference host does (BMP).
PIXELS = bytes([10, 20, 30, 40])
PGM = b"P5\n2 2\n255\n" + PIXELS
WRITE_FRAME = "printf 'P5\\n2 2\\n255\\n\\012\\024\\036\\050' > frame.pgm"


def bmp8(width, height, rows):
    stride = (width + 3) & ~3
    palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    body = b"".join(row + bytes(stride - width) for row in reversed(rows))
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(body), 0, 0, 256, 0)
    return header + info + palette + body


def readme(*blocks, text="A stand-in README.\n"):
    parts = [text]
    for language, body in blocks:
        parts.append("```%s\n%s\n```\n" % (language, body))
    return "\n".join(parts)


class ReadmeRunner(unittest.TestCase):
    def run_readme(self, text, files=None):
        """(exit status, everything the runner printed, the stand-in's work directory)."""
        top = Path(tempfile.mkdtemp(prefix="readme-runner-"))
        self.addCleanup(lambda: __import__("shutil").rmtree(top, ignore_errors=True))
        source, build, work = top / "source", top / "build", top / "work"
        for name in ("examples", "scripts", "python"):
            (source / name).mkdir(parents=True)
        build.mkdir()
        (source / "CMakePresets.json").write_text('{"configurePresets": [{"name": "native"}]}')
        (source / "README.md").write_text(text)
        for name, content in (files or {}).items():
            (source / name).write_text(content)
        reference = top / "reference.bmp"
        reference.write_bytes(bmp8(2, 2, [PIXELS[0:2], PIXELS[2:4]]))
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(printed):
            status = check_readme.run_readme(source, build, work, str(reference), top / "session.log")
        return status, printed.getvalue(), work

    def test_a_readme_whose_commands_work_passes(self):
        status, printed, _ = self.run_readme(readme(("sh", "echo one > one.txt\n" + WRITE_FRAME)))
        self.assertEqual(0, status, printed)

    def test_each_fault_fails_naming_it(self):
        cases = [
            ("a failing command", readme(("sh", "echo one > one.txt\nfalse\ntouch after-the-failure\n" + WRITE_FRAME)),
             {}, "README.md:5: exit status 1"),
            ("a failing command in a later block",
             readme(("sh", WRITE_FRAME), ("sh", "test -e no-such-file\ntouch after-the-failure")), {},
             "README.md:8: exit status 1"),
            ("a code block that is not its file",
             readme(("cpp", "int main() { return 0; }"), ("sh", WRITE_FRAME),
                    text="The host, `examples/host.cpp`:\n"),
             {"examples/host.cpp": "int main() { return 1; }\n"}, "the cpp block is not examples/host.cpp"),
            ("a link to nothing", readme(("sh", WRITE_FRAME), text="See [the notes](docs/none.md).\n"), {},
             "docs/none.md does not exist"),
            ("a frame that is not the reference",
             readme(("sh", "printf 'P5\\n2 2\\n255\\n\\012\\024\\036\\051' > frame.pgm")), {}, "frame.pgm"),
            ("no frame at all", readme(("sh", "true")), {}, "no host of the README wrote frame.pgm"),
        ]
        for what, text, files, mentions in cases:
            with self.subTest(what):
                status, printed, work = self.run_readme(text, files)
                self.assertEqual(1, status, printed)
                self.assertIn(mentions, printed)
                self.assertFalse((work / "after-the-failure").exists(), "a command after the failure ran")


if __name__ == "__main__":
    unittest.main()
